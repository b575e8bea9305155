// The view background and the instruments. Before the 3D picture of a view
// is replayed, DrawViewBackground fills the view rectangle: with the horizon
// (sky and ground in bands of colour, split by the horizon line that the
// view's orientation gives), with a plain colour, with a background picture,
// or it lets a capable device draw the background itself. After the view is
// drawn, UpdateInstruments redraws the instruments of the view (numbers,
// texts, images, bars and dials bound to the instrument variables that
// object programs set) whose value or style changed.
//
// Stored layout of an instrument record (20 bytes; a view record holds the
// uint16 count at +107 and the records from +119):
//   +0  int16 x          +2 int16 y          +4 int16 width     +6 int16 height
//   +8  uint16 kind (INSTRUMENT_..., 0xFFFF none)   +10 uint16 variable (0..99)
//   +12 int32 value last drawn                      +16 uint32 style last drawn
// The style of a variable is four bytes: 0 format (the text's field width
// word), 1 font (bars and dials: frame when not 0), 2 background colour,
// 3 colour.
#pragma once

#include <cstdint>

#include "devices/device_api.h"
#include "engine/core/views.h"

// ---- background -----------------------------------------------------------------------------------
// gBackgroundMode (config.h): the kinds below; 1 and 3 draw nothing.
enum : uint8_t {
    BACKGROUND_HORIZON = 0,
    BACKGROUND_PLAIN = 2,
    BACKGROUND_PICTURE = 4,
};

// The background-picture slots a view's picture number (+117, 0..32)
// selects: the pixels, the slot's image record (width +4, height +6) and the
// offset of the picture inside the view. A slot is used when both pointers
// are set.
constexpr int32_t kBackgroundPictureCount = 33;
struct T_BACKGROUNDPICTURE {
    const uint8_t* pixels;
    const uint8_t* slot;
    int16_t offsetX;
    int16_t offsetY;
};
extern T_BACKGROUNDPICTURE gBackgroundPictures[kBackgroundPictureCount];
// A slot below 32 whose pointers are not set shows the picture of the data
// slot of its number: when it is drawn, the data slot's bytes (the engine's
// picture form, platform/pcx_picture.h) are decoded into an engine block that
// holds the slot's image record and pixels. A new block or length in the data
// slot is decoded again; a picture that does not decode draws nothing.
// Frees the decoded copy of slot n's data-slot picture (the slot's offsets
// stay), so that the next drawing decodes the data slot again.
void ForgetBackgroundPicture(int32_t n);
// The picture last sent to the device (-1 none); shared with the console
// redraw of the views.
inline int16_t& gBackgroundImage = gLastBackgroundSlot;

// The background of the current view (gCurrentView) on the current display.
// The horizon is drawn only on the part of the view that lies on the screen
// and inside the span list; a view scale of 0 or below gives no band lines
// (the view takes one colour).
void DrawViewBackground();

// ---- instruments -------------------------------------------------------------------------------------
// The instrument record's fields (INSTR_...) stand beside the view record in
// engine/core/views.h.
enum : uint16_t {
    INSTRUMENT_DECIMAL = 0,
    INSTRUMENT_HEX = 1,
    INSTRUMENT_BINARY = 2,
    INSTRUMENT_TEXT = 3,       // the value is a text (Ref32)
    INSTRUMENT_IMAGE = 4,      // the value is an image number
    INSTRUMENT_BAR_LEFT = 5,   // bars: the value in 0..1000
    INSTRUMENT_BAR_RIGHT = 6,
    INSTRUMENT_BAR_BOTTOM = 7,
    INSTRUMENT_BAR_TOP = 8,
    INSTRUMENT_DIAL = 9,       // the value in degrees
    INSTRUMENT_NONE = 0xFFFF,
};
// Service-table cell that draws the instrument kinds above 9 (it gets the
// instrument record; empty unless a device library fills it).
constexpr int32_t kInstrumentCell = APICELL_INSTRUMENT;

// Redraws the instruments of view `view` whose variable's value or style
// differs from what they show; only in the run-time view and the layout
// editor. In the run-time view a number or text instrument that lies on the
// picture of the view just drawn (gCurrentView) is drawn every frame, since
// the picture covered it.
void UpdateInstruments(int16_t view);
// Draws one instrument record now (the drawer of its kind); `previous` is the
// value it showed before.
void DrawInstrument(uint8_t* record, int32_t previous);
