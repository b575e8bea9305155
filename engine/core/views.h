// Views, screen layout and view types: the table of view records and the
// working copy of the current one, each view's pixel rectangle, corner lists
// and aspect factors, the layout of several displays' screens into one
// pointer area, display mode switches, the view backgrounds, and the
// view-type table.
#pragma once

#include <cstdint>

#include "engine/core/device_library.h"

constexpr int kViewRecordSize = 119;  // without instruments
constexpr int kMaxViews = 51;
constexpr int kViewTypeTableSize = 1536;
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

// The scale a view may hold: 224 to 18724, 8192 when it has none.
constexpr int16_t kViewScaleMin = 224;
constexpr int16_t kViewScaleMax = 18724;
constexpr int16_t kViewScaleDefault = 8192;
// A usable scale for any stored value: 0 (unset) becomes the default, values
// outside the range go to its nearest end. Renderers never see 0.
int16_t UsableViewScale(int32_t scale);

// View records (T_VIEW, byte records inside the configuration blocks): entry 0
// is the built-in default view, entries 1 to gViewCount - 1 the configuration's.
extern uint8_t* gViewTable[kMaxViews];
extern int32_t gViewCount;
extern uint8_t gDefaultWindow[kViewRecordSize];
// The working copy lies on the arena's static page, so that script references
// to its fields are Ref32 values.
extern uint8_t (&gCurrentView)[kViewRecordSize];
extern int16_t gCurrentViewNumber;
// gMainViewNumber (the first view of the chain) and gCurrentViewEntry (the
// record the working copy came from) are in engine_state.h.
// The data slot of the background picture shown last (-1: none).
extern int16_t gLastBackgroundSlot;

// The view record of number n, or null when there is none.
uint8_t* ViewRecord(int32_t n);
// Bytes a view record may use (its instruments included), and the number of
// its instrument records that lie inside them.
int32_t ViewRecordLength(const uint8_t* v);
int32_t ViewInstrumentCount(const uint8_t* v);

// The active view-type table (null while none is selected), the entry it came
// from and its number (-1 = none).
extern uint8_t* gViewTypeTable;
extern uint8_t* gViewTypeEntry;
extern int16_t gViewTypeNumber;
extern uint8_t gViewTypeStore[kViewTypeTableSize];

// Screen bounds {left, top, right, bottom, pointer x, pointer y}, and each
// display's screen origin from the device list.
extern int16_t gScreenBounds[6];
extern int16_t gWindowOrigins[kDevicesPerClass][2];

// A view-type table (kViewTypeTableSize bytes): its menu name, the data the
// proportional devices get, and the event codes bound to the devices'
// buttons and channels. A channel record holds the code posted for a positive
// value and, half a record on, the one for a negative value.
enum : int32_t {
    VIEWTYPE_NAME = 0,               // 16 characters
    VIEWTYPE_DEVICE_DATA = 80,       // the device record's data, up to VIEWTYPE_CLOCK
    VIEWTYPE_CLOCK = 124,            // uint32 the timing device's clock when the table was selected
    VIEWTYPE_BUTTONS = 128,          // uint32 event code per button
    kViewTypeButtonCount = 32,
    VIEWTYPE_CHANNELS = 256,         // channel records
    kViewTypeChannelSize = 40,
    VIEWTYPE_CHANNEL_POSITIVE = 0,   // uint32 event code
    VIEWTYPE_CHANNEL_NEGATIVE = 20,  // uint32 event code
    kViewTypeNameSize = 16,
};
constexpr int32_t kViewTypeChannelCount = (kViewTypeTableSize - VIEWTYPE_CHANNELS) / kViewTypeChannelSize;

// The proportional devices' parameter record (the first 276 bytes of the
// view-type table, the device data at VIEWTYPE_DEVICE_DATA). Their menu name
// is gCurrentMenuName (engine_state.h).
constexpr int kPropParamSize = 276;
extern uint8_t gPropParamRecord[kPropParamSize];

// Hiding and showing the engine's pointer around screen changes; the pointer
// module sets these (while null the pointer is left alone).
extern void (*gHidePointerEntry)();
extern void (*gShowPointerEntry)();

// Fills the rectangle words, corner lists and, when due, the aspect factors
// of a view record (and gives it a usable scale).
void ComputeViewRect(uint8_t* view);
// 0 when a view was selected, -1 when none could be (the working copy then
// stays as it was).
int16_t SelectView(int32_t n);
// Clears the screens and redraws the background pictures and marks the
// instruments of the views for redrawing. With bit 15 of `view` set the chain
// starts at the last background owner before the current view.
void UpdateConsoles(int32_t view, int32_t force);
// 0 when switched, -1 when the mode is already current.
int16_t SwitchDisplayMode(int32_t mode);
void ComputeScreenLayout();
void SetMousePosition(int32_t x, int32_t y);
// 0 when an entry was applied, -1 when none was found.
int16_t SelectViewType(int32_t n);
