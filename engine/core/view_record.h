// The stored view record (T_VIEW): the byte record a view entry of a
// configuration holds, its instrument records and its flags. The
// configuration checks view entries against it; the views, the world reset,
// the renderer and the editors read and write views through these offsets.
#pragma once

#include <cstdint>

constexpr int kViewRecordSize = 119;  // without instruments
constexpr int kInstrumentRecordSize = 20;
// An instrument of a view (from VIEWREC_INSTRUMENTS): its place and size on
// the screen, its kind, the instrument variable it shows, and the value and
// style it was last drawn with.
enum : int32_t {
    INSTR_X = 0,
    INSTR_Y = 2,
    INSTR_WIDTH = 4,
    INSTR_HEIGHT = 6,
    INSTR_KIND = 8,       // uint16
    INSTR_VARIABLE = 10,  // uint16
    INSTR_VALUE = 12,     // uint32
    INSTR_STYLE = 16,     // uint32
};

// Offsets in a view record (T_VIEW).
enum : int32_t {
    VIEWREC_HALF_WIDTH = 0,
    VIEWREC_HALF_HEIGHT = 2,
    VIEWREC_CENTRE_X = 4,
    VIEWREC_CENTRE_Y = 6,
    VIEWREC_LEFT = 8,
    VIEWREC_RIGHT = 10,
    VIEWREC_TOP = 12,
    VIEWREC_BOTTOM = 14,
    VIEWREC_CORNERS = 16,
    VIEWREC_CORNERS2 = 32,
    VIEWREC_ASPECT_X = 48,
    VIEWREC_ASPECT_Y = 50,
    VIEWREC_SCALE = 52,
    VIEWREC_EYE = 54,              // int32 x3: the eye in world coordinates
    VIEWREC_OFFSETS = 66,          // int32 x3: the camera's offsets from its viewpoint
    VIEWREC_ROTATION = 78,         // ANGLE16 x3: the view's rotation
    VIEWREC_ROT_Y = 80,            // ANGLE16: the view's y rotation
    VIEWREC_ROT_OFFSETS = 84,      // ANGLE16 x3: the rotation offsets
    VIEWREC_ROT_OFFSET_Y = 86,     // ANGLE16: its y rotation offset
    VIEWREC_LOCKS = 90,
    VIEWREC_FLAGS = 91,
    VIEWREC_PICTURE_SLOT = 93,
    VIEWREC_ICON_SET = 95,
    VIEWREC_KEY_TABLE = 97,
    VIEWREC_START_VIEWPOINT = 99,
    VIEWREC_DISPLAY = 101,
    VIEWREC_VIEWPOINT = 103,
    VIEWREC_NEXT = 105,
    VIEWREC_INSTRUMENT_COUNT = 107,
    VIEWREC_INITIAL = 109,  // four words: half width, half height, centre x, centre y (or width, height, left, top)
    VIEWREC_BACKDROP = 117,
    VIEWREC_INSTRUMENTS = 119,
};

// View flags (+91).
enum : uint16_t {
    VIEWFLAG_WHOLE_SCREEN = 0x01,
    VIEWFLAG_ASPECT = 0x02,
    VIEWFLAG_HIDDEN = 0x04,
    VIEWFLAG_HIDDEN_AT_START = 0x08,
    VIEWFLAG_NO_TEXT = 0x10,
    VIEWFLAG_BACKGROUND_OWNER = 0x20,
    VIEWFLAG_IMAGE = 0x40,
    VIEWFLAG_FROM_RIGHT = 0x80,
    VIEWFLAG_WIDTH_FROM_SCREEN = 0x100,
    VIEWFLAG_FROM_BOTTOM = 0x200,
    VIEWFLAG_HEIGHT_FROM_SCREEN = 0x400,
};
