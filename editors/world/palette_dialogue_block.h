// The command codes of the editors' environment dialogues (palette editor,
// quick palette, facet colours, facet directions) and the data block of the
// palette editor. The dialogs leave the codes in gDialogueResult and the
// engine's dialogue loops hand them to PaletteDialogueCommand.
#pragma once

#include <cstdint>

enum : uint32_t {
    PALCMD_UNDO = 0x43000002,            // undo the editor's last step, refresh
    PALCMD_PAINT = 0x43000003,           // paint the facet under the pointer
    PALCMD_TAKE = 0x43000004,            // take the colour of the facet under the pointer
    PALCMD_APPLY = 0x43000005,           // apply the components to the current colour
    PALCMD_LOAD = 0x43000006,            // load the components from the current colour
    PALCMD_SPREAD = 0x43000007,          // blend the colours between the anchor and the current one
    PALCMD_UNDO_RELOAD = 0x43000008,     // undo, reload components and information, refresh
    PALCMD_APPLY_AGAIN = 0x43000009,     // apply (joins the open undo step of the same command)
    PALCMD_COMPONENT1_UP = 0x4300000A,
    PALCMD_COMPONENT1_DOWN = 0x4300000B,
    PALCMD_COMPONENT2_UP = 0x4300000C,
    PALCMD_COMPONENT2_DOWN = 0x4300000D,
    PALCMD_COMPONENT3_UP = 0x4300000E,
    PALCMD_COMPONENT3_DOWN = 0x4300000F,
    PALCMD_SHADE_MODE = 0x43000010,      // toggle the shade-range mode
    PALCMD_ADD_RANGE = 0x43000011,       // make the information selection one shade range
    PALCMD_CLEAR_RANGE = 0x43000012,     // clear the shade range around the selection
    PALCMD_LOAD_INFO = 0x43000013,       // load the information values of the information colour
    PALCMD_STORE_INFO = 0x43000014,      // store them
    PALCMD_SET_INFO1 = 0x43000015,       // information value 1..4 := the current colour, then store
    PALCMD_SET_INFO2 = 0x43000016,
    PALCMD_SET_INFO3 = 0x43000017,
    PALCMD_SET_INFO4 = 0x43000018,
    PALCMD_DEFAULT = 0x43000019,         // reset the current palette to the built-in one
    PALCMD_REFRESH = 0x4300001A,         // refresh only
    PALCMD_FLIP = 0x4300001B,            // flip the facet under the pointer
    PALCMD_PICK_INFO = 0x4300001C,       // the colour under the pointer becomes the information colour
    PALCMD_INVISIBLE = 0x4300001D,       // toggle showing colour-0 facets
    PALCMD_NEXT_CELL = 0x4300001E,       // every animation of the dialogue's object one cell on
    PALCMD_PREVIOUS_CELL = 0x4300001F,   // ... one cell back
    PALCMD_PREVIOUS_PALETTE = 0x43000020,
    PALCMD_ADD_PALETTE = 0x43000021,     // a copy of the current palette, appended and selected
    PALCMD_DELETE_PALETTE = 0x43000022,
    PALCMD_NEXT_PALETTE = 0x43000023,
    PALCMD_COPY_COLOURS = 0x43000024,    // the colours from anchor to current into the colour clipboard
    PALCMD_PASTE_COLOURS = 0x43000025,   // the clipboard's colours from the current colour on
    PALCMD_QUICK_PALETTE = 0x43000026,   // run the quick palette dialogue
    PALCMD_LOOK_AT_SELECTED = 0x4D00902F,
    PALCMD_VIEW_MOVE_FIRST = 0x4D009061,  // to 0x4D009064: the four view moves
    PALCMD_VIEW_MOVE_LAST = 0x4D009064,
    PALCMD_LOAD_PALETTE_FILE = 0x58000004,
    PALCMD_SAVE_PALETTE_FILE = 0x58000005,
    DLGRESULT_VIEW_CLICK = 0x5400000A,   // a pointer button pressed in the 3D view while a dialog is up
};

// The palette editor's data block (EDIT_PALETTE), byte offsets. The quick
// palette (EDIT_PALFAST) uses the first four fields at the same places.
enum : int32_t {
    PALBLOCK_COMPONENT1 = 0,    // the current colour's components in the colour model
    PALBLOCK_COMPONENT2 = 2,    //   (red, green, blue in the RGB model)
    PALBLOCK_COMPONENT3 = 4,
    PALBLOCK_COLOUR = 6,        // the current colour index (the palette selection's last)
    PALBLOCK_MODEL = 7,         // colour model: PALMODEL_*
    PALBLOCK_INFO_COLOUR = 8,   // the colour whose information values are shown (stipple selection's last)
    PALBLOCK_INFO1 = 9,         // its four information (dither) values, 0 = not set
    PALBLOCK_INFO2 = 10,
    PALBLOCK_INFO3 = 11,
    PALBLOCK_INFO4 = 12,
    PALBLOCK_PALETTE = 13,      // the current palette number, from 1 (0: none chosen)
    PALBLOCK_PALETTES = 14,     // the number of palettes
    PALBLOCK_SHADE_MODE = 15,   // 16 while the shade-range mode is on, else 0
    PALBLOCK_ANCHOR = 16,       // the range anchor (the palette selection's first)
    PALBLOCK_INFO_SECOND = 17,  // the second colour of a shade range (the stipple selection's first)
    PALBLOCK_LOADED_MODEL = 20, // the model the components were last loaded for
    kPaletteBlockSize = 24,
};
enum : uint8_t {
    PALMODEL_RGB = 0,
    PALMODEL_COMPLEMENT = 1,  // 255 - R, 255 - G, 255 - B
    PALMODEL_HSV = 2,
};
constexpr uint8_t kShadeModeOn = 16;
