// Views, screen layout and view types: the table of view records and the
// working copy of the current one, each view's pixel rectangle, corner lists
// and aspect factors, the layout of several displays' screens into one
// pointer area, display mode switches, the view backgrounds, and the
// view-type table.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/core/device_library.h"
#include "engine/core/display_device.h"
#include "engine/core/view_record.h"

constexpr int kMaxViews = 51;
constexpr int kViewTypeTableSize = 1536;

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
// The built-in view as the program starts it (a whole-screen view keeping
// its aspect, with no picture, next view or backdrop), as view 0: a world
// reset writes its camera into it, which a new engine run does not inherit.
void ResetDefaultWindow();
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

// Screen bounds {left, top, right, bottom, pointer x, pointer y}; each
// display's screen origin (gWindowOrigins) is in display_device.h.
extern int16_t gScreenBounds[6];

// The instrument variables the instruments show and the style each was set
// to: the layout's instrument entry gives them at a world reset. They lie on
// the arena's static page, so that script references to them are Ref32 values.
constexpr int32_t kInstrumentCount = 100;
extern uint32_t (&gInstrumentStyles)[kInstrumentCount];
extern uint32_t (&gInstrumentVariables)[kInstrumentCount];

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

// Calls `visit` on every engine pointer into the configuration blocks (the
// device list and settings, the view table, the mark functions, ...), so that
// whoever moves a block can carry them along.
void ForEachConfigPointer(const std::function<void(uint8_t*&)>& visit);
// Moves the pointers into the `used` bytes of a configuration block that
// moved from `oldBlock` to `newBlock` to the same bytes there.
void RebaseConfigPointers(const uint8_t* oldBlock, int32_t used, uint8_t* newBlock);
