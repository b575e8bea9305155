// The engine's side of a display device: the operation cells and the records
// handed to them, the screen descriptors, the layouts of the records a device
// reads from engine memory (image records, stored text, drawing-list object
// records and their items, the span list), the per-display tables and the
// three drawing-list buffers. Device libraries and the core reach the display
// through this header; the drawing and replay of lists is the renderer's
// (engine/run/display.h).
//
// Records that live in engine memory and hold a pointer in a 32-bit field
// (image records, stored text items, drawing-list object records) hold a Ref32
// there. Records handed straight to a device operation and never stored
// (line, text, palette, list-draw requests) are typed C++ structs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/device_library.h"

// ---- operation cells of a display device -------------------------------------------------
enum : int32_t {
    DISPOP_OPEN = 0,
    DISPOP_REQUEST = 1,
    DISPOP_CLOSE = 2,
    DISPOP_SPANS = 3,
    DISPOP_LINE = 4,
    DISPOP_TEXT = 5,
    DISPOP_PICTURE = 6,
    DISPOP_IMAGE = 7,
    DISPOP_REMOVE_IMAGE = 8,
    DISPOP_PRESENT = 9,
    DISPOP_PALETTE = 10,
    DISPOP_POLYGON = 11,
    DISPOP_LIST = 12,
    DISPOP_VIEW = 14,
    DISPOP_SHADING = 15,
    DISPOP_IMAGE_TABLE = 16,
    DISPOP_SURFACE = 18,
    DISPOP_SYSTEM_PALETTE = 19,
    DISPOP_PICK = 21,
    DISPOP_WORLD_CHANGED = 22,
    DISPOP_BACKGROUND = 23,
    DISPOP_GET_CONTEXT = 24,
    DISPOP_RELEASE_CONTEXT = 25,
    DISPOP_CONFIGURATION = 26,
    DISPOP_PIXEL_ROW = 27,
    DISPOP_PIXEL_ROWS = 28,
    kDisplayOpCount = 29,
};

// Calls cell `op` of the current display device (null when it has none).
void* CallDisplayOp(int32_t op, void* arg);
// Whether the current display device fills cell `op`.
bool DisplayHasOp(int32_t op);

// ---- screen descriptor ----------------------------------------------------------------------
// Owned and filled by the display device.
struct T_SCREENDESC {
    int16_t width;
    int16_t height;
    uint8_t reserved4[4];
    uint32_t flags;          // +8 capability flags
    uint8_t reserved12[2];
    uint8_t highestMode;     // +14
    uint8_t reserved15[9];
    int16_t configCount;     // +24
    int16_t currentConfig;   // +26
    uint32_t* configInfo;    // per configuration an information word
    const char** configNames;
};

// A graphics configuration's information word (configInfo[n]): bits 0x1F8
// equal to 0x48 mark the program's own renderer at 8 bits per pixel, which
// needs no warning before it is chosen; 0x200 a configuration that uses 3D
// graphics hardware.
enum : uint32_t {
    DISPCFG_KIND_MASK = 0x1F8,
    DISPCFG_OWN_RENDERER = 0x48,
    DISPCFG_HARDWARE_3D = 0x200,
};
// What the shell hands the configuration operation (cell 26): the
// configuration and whether the choice is to be kept. A device reads the
// int16 at its start (the low half of `mode`), which is all the script
// language's setgrcfg hands over.
struct T_DISPLAYCONFIGREQUEST {
    int32_t mode;  // -1: none
    int32_t save;
};

// Capability flags.
enum : uint32_t {
    SCREEN_FILLS_POLYGONS = 0x1,
    SCREEN_DRAWS_LISTS = 0x4,
    SCREEN_RENDERS_VIEWS = 0x10,
    SCREEN_NO_ORDER = 0x20,
    SCREEN_CLEAR_TWICE = 0x40,
    SCREEN_PICKS = 0x80,
    SCREEN_OWN_BACKGROUND = 0x100,
    SCREEN_DEPTH_BUFFER = 0x200,
    SCREEN_RESEND_MODE = 0x800,
    SCREEN_SMOOTH = 0x8000,
    SCREEN_FOG = 0x10000,
};

// ---- records handed to the device ------------------------------------------------------------

// Display request (cell 1).
struct T_DISPLAYREQUEST {
    int16_t pointSize;   // bytes per drawing-list vertex
    int16_t code;        // DISPREQ_...
    uint8_t mode;        // display mode or switch (255 = unchanged / on)
    int16_t param5;      // image width (code 2)
    int16_t param7;      // image height (code 2)
    uint8_t reserved9[4];
    void* data;          // +13: the device-list record's data, or image pixels (code 2)
};
enum : int16_t {
    DISPREQ_SET_MODE = 0,
    DISPREQ_ALTERNATE = 1,
    DISPREQ_IMAGE_TARGET = 2,
    DISPREQ_INTERLACE = 4,
    DISPREQ_RESEND_MODE = 0x10,
};

// The record a display's open operation gets as its device data.
struct T_DISPLAYPARAMS {
    int16_t zero;
    int16_t paletteSize;            // 256
    uint8_t* paletteRgb;
    uint8_t* colourInfo;
    int16_t deviceWord;             // word +9 of the device-list record, or -1
    uint32_t options;               // bit 0 keep sounds on palette change, bit 1 background palette
    uint8_t* fontRecords;
    void* (*reallocMemory)(void* block, int32_t size);
    uint32_t drawListCapacity;
    const char* pathPreference;
    uint8_t three;                  // 3
    uintptr_t viewWindow;
};

// Palette range (cell 10) and shading tables (cell 15).
struct T_PALETTERANGE {
    int16_t first;
    int16_t count;
    const uint8_t* data;  // RGB triples, or 8-byte colour-info entries
};

// Image-table request (cell 16) and its answer.
struct T_IMAGETABLEREQUEST {
    int16_t count;
    uint8_t* records;  // the SPRT chunk's 8-byte image records (pixels as Ref32 at +4)
    int16_t one;
};
struct T_IMAGETABLEANSWER {
    int16_t status;
    uint32_t* pairs;   // count x {cache size, device image handle}
};

// Line record (cell 4); both ends inclusive.
struct T_LINEREC {
    int16_t x0;
    int16_t y0;
    int32_t extra0;
    int16_t x1;
    int16_t y1;
    int32_t extra1;
    uint8_t colour;
    uint8_t shade;
};
static_assert(offsetof(T_LINEREC, x1) == 8 && offsetof(T_LINEREC, colour) == 16, "line record layout");

// Pixel row (cell 27): `count` pixels of line y from x on, each drawn as a
// span of its own colour would draw it (through the colour information);
// index 0 draws nothing. The device clips the row to its frame and answers
// the record; a device that leaves the cell empty answers null, and the
// engine then sends the row's runs as spans (cell 3).
struct T_PIXELROW {
    int16_t y;
    int16_t x;
    int16_t count;
    const uint8_t* pixels;
};
// Pixel rows (cell 28): `count` pixel rows drawn in turn, each as cell 27
// draws it. A device fills it together with cell 27, and the engine sends
// rows many at a time only to a device that fills both; the device answers
// the record.
struct T_PIXELROWS {
    int32_t count;
    const T_PIXELROW* rows;
};

// Text record handed to cell 5 (the fields in the order of the stored form).
// Every caller and device reads the one layout: +4 format word, +6 font
// number, +10 background (0 transparent), +11 text colour.
struct T_TEXTREC {
    int16_t x;
    int16_t y;
    int16_t format;
    int16_t font;
    int16_t count;       // -1 = up to the terminator
    uint8_t background;
    uint8_t foreground;
    const char* text;
    uint8_t flags;       // bit 0 hide the pointer around it; bit 1 into the frame
};
// What cell 5 gives back: the position after the text and the cell size.
struct T_TEXTSIZE {
    int16_t x;
    int16_t y;
    int16_t cellWidth;
    int16_t cellHeight;
};

// List-draw request (cell 12).
struct T_LISTDRAWREQUEST {
    uint8_t* first;
    uint8_t* same;
    int32_t length;
    int16_t skipCount;
    uint32_t configFlags;
};

// Background picture request (cell 6): `length` bytes of picture data drawn
// into the rectangle x, y, width, height. mode 2, plus 4 when the picture
// differs from the one shown last. A picture of a background-picture slot
// also names the slot's image record (`slot`: its width and height give the
// picture's rows); a data-slot picture has none and is width pixels wide.
// Mode PICTMODE_PCX_FILE (the whole word) is a picture file's bytes in the
// engine's picture form (an 8-bit PCX picture, platform/pcx_picture.h): its
// pixels go at x, y cut to width x height, onto the visible screen too, and
// the palette block at its end, when its marker byte is still there, becomes
// the display's palette. The operation answers the request when it drew the
// picture and null when it could not.
enum : int16_t {
    PICTMODE_BACKGROUND = 2,
    PICTMODE_CHANGED = 4,
    PICTMODE_PCX_FILE = 4,
};
struct T_PICTUREREQUEST {
    const uint8_t* data;
    uint32_t length;
    int16_t mode;
    int16_t x, y, width, height;
    int16_t zero[2];
    const uint8_t* slot;
};

// ---- stored records (byte layouts in engine memory) ---------------------------------------------

// Image record (22 bytes; the entries of gWindowImageTables and
// gWindowSystemImageTables, cell 7, and the data of list items of kind 3).
constexpr int kImageRecordSize = 22;
enum : int32_t {
    IMAGEREC_X = 0,
    IMAGEREC_Y = 2,
    IMAGEREC_WIDTH = 4,
    IMAGEREC_HEIGHT = 6,
    IMAGEREC_HOT_X = 8,
    IMAGEREC_HOT_Y = 10,
    IMAGEREC_MODE = 12,    // bit 0 the visible screen now, bit 1 the frame
    IMAGEREC_STATE = 14,   // Ref32 of the save area; its first byte is the state
    IMAGEREC_PIXELS = 18,  // Ref32 of the pixels (0 = none)
};
// Save area of an image (the device lays it out): the state byte (bit 0 drawn,
// bit 1 background saved), then the saved rectangle's place and its pixels
// from byte 10 on. An image of w x h pixels needs 10 + w * h bytes.
constexpr int kSaveAreaHeader = 10;
enum : int32_t {
    SAVEAREA_STATE = 0,   // uint8 state bits
    SAVEAREA_MODE = 1,    // uint8 the screens it was saved from (bits 0-1)
    SAVEAREA_X = 2,       // int16 x, y, width, height of the saved rectangle
    SAVEAREA_Y = 4,
    SAVEAREA_WIDTH = 6,
    SAVEAREA_HEIGHT = 8,
};
enum : uint8_t {
    SAVESTATE_DRAWN = 0x01,
    SAVESTATE_SAVED = 0x02,
};

// The font file (FONT chunk; a display gets its data from byte 256 as
// fontRecords). Offsets from the chunk's first byte:
//   +256 int16 font count n (1 or more), +258 n x int32 record offsets;
//   record: +0 uint8 cell width 1..32, +1 height 1..64, +2 first character,
//   +3 character count c (0 stands for 256), +4 bytes per glyph row ((width + 7) / 8),
//   +5 baseline, +6 c glyphs of height rows.
enum : int32_t {
    FONT_COUNT = 256,
    FONT_OFFSETS = 258,
    FONTREC_WIDTH = 0,
    FONTREC_HEIGHT = 1,
    FONTREC_FIRST = 2,
    FONTREC_CHARACTERS = 3,
    FONTREC_ROW_BYTES = 4,
    FONTREC_BASELINE = 5,
    FONTREC_HEAD = 6,
};

// Stored text item data (17 bytes): the fields of T_TEXTREC, text as Ref32.
constexpr int kTextRecordSize = 17;
enum : int32_t {
    TEXTREC_X = 0,
    TEXTREC_Y = 2,
    TEXTREC_FORMAT = 4,      // int16 format word
    TEXTREC_FONT = 6,        // int16 font number
    TEXTREC_COUNT = 8,
    TEXTREC_BACKGROUND = 10, // 0 transparent
    TEXTREC_FOREGROUND = 11, // text colour
    TEXTREC_TEXT = 12,
    TEXTREC_FLAGS = 16,
};

// Drawing-list object record T_DRAWLISTHDR (24 bytes), items after it
// {int16 kind, uint16 length, data}, kind -1 ends the items.
constexpr int kDrawListHeaderSize = 24;
enum : int32_t {
    DLE_TYPE = 0,           // int16; 0 = object record, anything else ends the replay
    DLE_HEADER_LENGTH = 2,  // uint16 (24)
    DLE_OBJECT = 4,         // int16 object number; 0 ends a list
    DLE_HEADER = 6,         // Ref32 of the object's T_OBJHEADER, 0 = none
    DLE_NEXT = 10,          // Ref32 next entry
    DLE_PREV = 14,          // Ref32 previous entry
    DLE_FIRST_CHILD = 18,   // Ref32 first entry of the nested chain
    DLE_ORDER = 22,         // int16 order flags
};
constexpr int16_t kDrawListEnd = -1;  // the DLE_TYPE written after the last record


// An item of an object record or a display list: {int16 kind (DISPITEM_...),
// uint16 length with this head, data}; kind -1 ends the items. A polygon
// item counts its polygons at +4 and holds them from +6.
enum : int32_t {
    ITEM_KIND = 0,
    ITEM_LENGTH = 2,
    ITEM_COUNT = 4,
    ITEM_POLYGONS = 6,
    kItemHeadSize = 4,
};

// Polygon T_POLYREC: +0 facet number, +2 flags, +3 colour, +4 vertex count
// (bit 15 a whole-view polygon), vertices of gDrawListPointSize bytes from +6.
enum : int32_t {
    POLY_FACET = 0,
    POLY_FLAGS = 2,
    POLY_COLOUR = 3,
    POLY_COUNT = 4,
    POLY_VERTICES = 6,
};
constexpr uint16_t kPolyCountMask = 0x7FFF;   // the count word's vertex count
constexpr uint16_t kPolyWholeView = 0x8000;   // the count word's whole-view bit
// A vertex: int16 x, y on the screen, byte 255, then int32 depth (the
// vertex sizes from 10 up).
enum : int32_t {
    VERTEX_X = 0,
    VERTEX_Y = 2,
    VERTEX_MARK = 4,
    VERTEX_DEPTH = 6,
};
// A rectangle of a rectangle item (10 bytes): corners and colour.
enum : int32_t {
    RECT_X0 = 0,
    RECT_Y0 = 2,
    RECT_X1 = 4,
    RECT_Y1 = 6,
    RECT_COLOUR = 8,
    kRectRecordSize = 10,
};
// Texture record: stands right before the polygon it textures, with a
// polygon's head (POLY_FLAGS holds POLYFLAG_ELLIPSE, which marks it) and its
// length in vertex units in the count word. The texture's size and pixels,
// the mapping's scale, offset and detail level, three view-space points
// {int16 x, y, z} of the facet's plane, the view's aspect factors, then the
// facet's own view-space points from TEXREC_POINTS.
constexpr int32_t TEXREC_UNITS = POLY_COUNT;
constexpr int32_t TEXREC_WIDTH = 6;
constexpr int32_t TEXREC_HEIGHT = 8;
constexpr int32_t TEXREC_PIXELS = 10;    // Ref32
constexpr int32_t TEXREC_SCALE_X = 14;   // int16, 256 = 1.0
constexpr int32_t TEXREC_SCALE_Y = 16;
constexpr int32_t TEXREC_OFFSET_X = 18;  // low byte: 1/256 of the image
constexpr int32_t TEXREC_OFFSET_Y = 20;
constexpr int32_t TEXREC_LEVEL = 22;     // the mapping's pixel size plus the texture detail
constexpr int32_t TEXREC_PLANE = 24;     // three view-space points
constexpr int32_t TEXREC_ASPECT_X = 42;
constexpr int32_t TEXREC_ASPECT_Y = 44;
constexpr int32_t TEXREC_RESERVED = 46;
constexpr int32_t TEXREC_POINTS = 48;
constexpr int32_t kTexRecPointSize = 6;
enum : uint8_t {
    POLYFLAG_KEEP_FILLING = 0x8,
    POLYFLAG_ELLIPSE = 0x10,
    POLYFLAG_BEFORE_CHILDREN = 0x20,
};
// Display-list item kinds.
enum : int16_t {
    DISPITEM_END = -1,
    DISPITEM_POLYGONS = 1,
    DISPITEM_TEXT = 2,
    DISPITEM_IMAGE = 3,
    DISPITEM_MARK = 4,
    DISPITEM_POLYGONS_ALT = 5,
    DISPITEM_RECTS = 6,
    DISPITEM_RECTS_ALT = 7,
};

// Pick request (cell 21): the frame start of list 0 (Ref32), the point, the
// object to pass over, then a copy of the current view record. The answer
// holds the object and the facet found.
enum : int32_t {
    PICKREQ_LIST = 0,
    PICKREQ_X = 4,
    PICKREQ_Y = 6,
    PICKREQ_SKIP = 8,
    PICKREQ_VIEW = 12,
    PICKANS_OBJECT = 0,
    PICKANS_FACET = 2,
};

// ---- span list ---------------------------------------------------------------------------------
// Lines 0 to 1023 at fixed places, each {count, x[4]}: up to two inclusive
// runs per line. Screens are never taller than the list: a device must not
// offer a mode of more than kSpanListLines lines, and every fill clamps to it.
constexpr int kSpanListLines = 1024;
#pragma pack(push, 1)
struct T_SPANLINE {
    int16_t count;
    int16_t x[4];
};
struct T_SPANLIST {
    int16_t firstLine;
    int16_t lineCount;
    uint8_t colour;
    uint8_t shade;
    int32_t zero;
    T_SPANLINE lines[kSpanListLines];
};
#pragma pack(pop)
static_assert(sizeof(T_SPANLIST) == 10 + 10 * kSpanListLines, "span list layout");
// ---- per display ---------------------------------------------------------------------------------
constexpr int kSystemImageCount = 90;
constexpr int kWorldImageCount = 1024;

extern T_SCREENDESC* gScreenTable[kDevicesPerClass];
extern int16_t gScreenWidth[kDevicesPerClass];
extern int16_t gScreenHeight[kDevicesPerClass];
extern uint8_t* gWindowSystemImageTables[kDevicesPerClass];
extern uint8_t* gWindowImageTables[kDevicesPerClass];
extern uint8_t* gWindowSaveBuffers[kDevicesPerClass];
extern uint8_t* gWindowWorkBuffers[kDevicesPerClass];
extern uint8_t gDisplayMode;
// Each display's screen origin {x, y} from the device list (0, 0 when it gives none).
extern int16_t gWindowOrigins[kDevicesPerClass][2];

// The current display's descriptor (null when none is open).
T_SCREENDESC* CurrentScreen();
// The current display's capability flags (0 when none is open).
uint32_t CurrentScreenFlags();
// The current display's width and height in pixels (0 when none is open).
int32_t CurrentScreenWidth();
int32_t CurrentScreenHeight();

// ---- drawing-list buffers -----------------------------------------------------------------------
// Buffer 0 holds twice gDrawListCapacity, buffers 1 and 2 once; gDrawListEnd
// is the second half of buffer 0. gDrawListWritePtrs is in engine_state.h.
extern uint8_t* gDrawListBuffers[3];
extern uint8_t* gDrawListEnd;
extern uint8_t* gDrawListFrameStart[3];
