// Converting resource files of the older layout ("RSRC", version below 4) into
// the current one ("RESC" 5.10, resources.h) when they load.
//
// The old block (all numbers little-endian):
//   +0    256-byte chunk header: tag "RSRC" at 244, version byte at 254 (below 4)
//   +256  int16 N, the number of dialogues
//   +258  the directory, OLDDIR_SIZE bytes per dialogue: int16 index of the
//         dialogue's first (root) item in the item array, the name from +4,
//         NUL-terminated
//   +258 + 20 N  the item array, OLDITEM_SIZE bytes per item (OLDITEM_ below)
//   further      edit-info blocks (EDINFO_ below) and texts, addressed by
//                32-bit offsets from the start of the block
// An old item: type; x, y, width, height (negative x or y = centred); next
// sibling and first child as indexes relative to the dialogue's first item
// (255 none); style (the bits of the new slot 5, 0x2 = its label is a text);
// foreground, background and font; a data word (text offset, image number,
// frame size or edit-info offset, by type) and a label word (a text offset
// with style 0x2, else a value).
// An edit-info block (old type 5) describes an editable field: its kind (bits
// 0-6) and whether the field is signed (bit 7), a parameter, the field's first
// bit, width and byte offset in the dialogue's data block, two values (range,
// on/off values, columns and rows ... by kind) and the kind's text.
//
// Everything in an old block is hostile: every offset, index and count is
// checked against the block before it is read.
#pragma once

#include <cstdint>

// ---- the old block ----------------------------------------------------------------------------
enum : int32_t {
    OLDRES_COUNT = 256,      // int16 number of dialogues
    OLDRES_DIRECTORY = 258,  // the first directory entry
    OLDDIR_FIRST_ITEM = 0,   // int16 index of the root item in the item array
    OLDDIR_NAME = 4,         // the name, NUL-terminated
    OLDDIR_SIZE = 20,
    OLDDIR_NAME_MAX = OLDDIR_SIZE - OLDDIR_NAME,  // bytes the name may take
};
constexpr uint8_t kOldResourceVersionLimit = 4;  // versions from this one on are not converted

enum : int32_t {
    OLDITEM_TYPE = 0,     // int16
    OLDITEM_X = 2,        // int16, negative = centred
    OLDITEM_Y = 4,        // int16, negative = centred
    OLDITEM_WIDTH = 6,    // int16
    OLDITEM_HEIGHT = 8,   // int16
    OLDITEM_SIBLING = 10, // uint8, relative index, 255 none
    OLDITEM_CHILD = 11,   // uint8, relative index, 255 none
    OLDITEM_STYLE = 12,   // uint32
    OLDITEM_FG = 16,      // uint8
    OLDITEM_BG = 17,      // uint8
    OLDITEM_FONT = 18,    // uint8
    OLDITEM_DATA = 19,    // int32
    OLDITEM_LABEL = 23,   // int32
    OLDITEM_SIZE = 27,
};
constexpr uint8_t kOldNoItem = 255;

// Old item types.
enum : int16_t {
    OLDTYPE_TEXT = 1,
    OLDTYPE_FRAME = 2,         // on the root: the dialogue box root
    OLDTYPE_INTERFACE_IMAGE = 3,
    OLDTYPE_MENU_ROOT = 4,
    OLDTYPE_EDITABLE = 5,      // by its edit-info kind
    OLDTYPE_TOOL_ROOT = 6,
    OLDTYPE_WORLD_IMAGE = 7,
};

// Old style bits that mean something else in the new layout.
enum : uint32_t {
    OLDSTYLE_LABEL_TEXT = 0x2,        // the label word is a text offset
    OLDSTYLE_REDRAW_PARENT = 0x1000,  // the item is redrawn through its parent
    OLDSTYLE_DRAG = 0x10000,          // becomes ITEMFLAG_ACTIVE
    OLDSTYLE_KEPT = 0xFF0DEFDF,       // what survives of the old style
    OLDSTYLE_ROOT_KEPT = 0x4C900,     // what a root keeps
    OLDSTYLE_BOX_KEPT = 0x44900,      // what an unknown item keeps
};

enum : int32_t {
    EDINFO_KIND = 0,       // uint8: bits 0-6 kind, bit 7 signed field
    EDINFO_PARAM = 1,      // uint8
    EDINFO_FIRST_BIT = 2,  // uint8
    EDINFO_WIDTH = 3,      // uint8, bits
    EDINFO_OFFSET = 4,     // int16 byte offset in the data block
    EDINFO_FIRST = 6,      // int32
    EDINFO_SECOND = 10,    // int32
    EDINFO_TEXT = 14,      // the kind's text(s)
};
constexpr uint8_t kEdInfoKindMask = 0x7F;
constexpr uint8_t kEdInfoSigned = 0x80;

// Edit-info kinds.
enum : uint8_t {
    EDKIND_NUMBER = 0,
    EDKIND_HEX = 1,
    EDKIND_SLIDER_H = 2,
    EDKIND_SLIDER_V = 3,
    EDKIND_TOGGLE = 4,
    EDKIND_CHART = 5,
    EDKIND_ENUM = 6,
    EDKIND_TEXT_LINE = 7,
    EDKIND_OBJECT_NAME = 8,
    EDKIND_SHAPE_NAME = 9,
    EDKIND_TEXT_PAGE = 10,
    EDKIND_SCROLL_BOX = 11,
    EDKIND_COLOUR_TEXT = 12,
    EDKIND_POINTER_TEXT = 13,
    EDKIND_COLOUR_RECT = 14,
    EDKIND_CHART_RECT = 15,
    EDKIND_ANGLE = 16,
    EDKIND_FIXED = 17,
    EDKIND_OBJECT_TREE = 18,
    EDKIND_IMAGE = 19,
    EDKIND_BOX_FIRST = 20,  // 20..127: a plain box
};

// The reason the last conversion failed, or a note on what it dropped; null
// when all went well. The loaders do not show it.
extern const char* gConvertMessage;

// Result of ConvertResourceFile: the new block and its sizes.
struct T_CONVERTEDRESOURCE {
    uint8_t* block;
    int32_t capacity;
    int32_t used;
};
// Converts an old block of `length` bytes into a new block in the current
// layout, allocated with AllocMemory and returned with its capacity and used
// bytes in a record that is itself an engine block (the caller frees both).
// Null, with gConvertMessage (and gMessageText) naming the reason, for a block
// whose tag is not "RSRC" ("File is not a resource file"), a version of 4 or
// more ("Cannot convert this version resource file"), a directory or item
// outside the block, a dialogue whose first item is not a root ("Conversion
// failure - No root item"), or no memory ("Cannot allocate sufficient memory
// for conversion"). An item or text that lies outside the block is left out,
// and the conversion goes on. The result still wants VerifyResourceBlock.
T_CONVERTEDRESOURCE* ConvertResourceFile(const uint8_t* block, int32_t length);
