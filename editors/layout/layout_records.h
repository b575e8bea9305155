// The screen layout's records in the two configuration chunks (the world
// configuration gLayoutBlock and the preferences gConfigBlock): windows with
// their instruments, icon sets and the instrument-variable defaults; the two
// primitives that replace bytes in either chunk; the index of the engine's
// pointers into both; and the operations that add and remove windows,
// instruments and icons while keeping the window chain, the screen layouts,
// the icon-set numbers and the defaults consistent.
//
// Records (config.h): {int16 type, int16 length with the head, payload}.
//   type 2  window: the 119-byte view record (view_record.h), then its
//           instruments of 20 bytes; length 123 + 20 x instruments (<= 100)
//   type 3  icon set: uint16 count, count icons of 24 bytes; length
//           6 + 24 x count (<= 1332)
//   type 16 instrument-variable defaults: entries {int16 variable, int32
//           value, int32 style} ended by int16 -1; length 6 + 10 x entries
//
// Window numbers: the windows of each chunk count from 1 in list order; the
// configuration's n-th window stands over the preferences' n-th in the one
// view table. The windows form a chain from gMainViewNumber along their next
// links; a window with VIEWFLAG_BACKGROUND_OWNER (the head flag) starts a
// screen layout, which runs up to the next head; the main view starts the
// first one whatever its flags.
//
// Layout records come from files: CheckLayoutRecords refuses a chunk whose
// lengths, counts or end markers disagree before any of them is trusted.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/config.h"
#include "engine/core/view_record.h"

// ---- records -----------------------------------------------------------------------------------
constexpr int32_t kWindowRecordLength = kConfigEntryHead + kViewRecordSize;  // 123, no instruments
constexpr int32_t kMaxWindowInstruments = 100;
constexpr int32_t kMaxSetIcons = 1332;
constexpr int32_t kIconSetHeadLength = kConfigEntryHead + ICONSET_RECORDS;  // 6, no icons
constexpr int32_t kNewIconSetLength = kIconSetHeadLength + kIconRecordSize;  // 30: the background icon
constexpr int32_t kInstrumentDefaultsEmptyLength = kConfigEntryHead + 2;     // 6: the end marker alone
constexpr int32_t kMaxLayoutWindows = kMaxViewEntries;
// An instrument slot's kind (INSTR_KIND; the kinds are INSTRUMENT_ of
// engine/run/background.h, user instruments from kFirstUserInstrument on).
constexpr int16_t kInstrumentDeleted = -1;
constexpr int16_t kFirstUserInstrument = 10;
constexpr int16_t kNoIconSet = -1;
constexpr int16_t kKeepIconSet = -2;
constexpr int16_t kKeepKeyTable = -2;
constexpr int16_t kNoLink = -1;
constexpr int16_t kNoPicture = -1;
// An icon's commands by the pointer's button bits: 1 the main button, 2 the second.
enum : int32_t {
    ICON_MAIN_COMMAND = ICON_CODES + 4,
    ICON_SECOND_COMMAND = ICON_CODES + 8,
};
// The commands of a new icon set's background icon: the main button raises
// event 0 on the picked object, the second button event 13.
constexpr uint32_t kNewIconMainCommand = 0x46000032;
constexpr uint32_t kNewIconSecondCommand = 0x4600011D;
// The geometry flags that anchor a window to the screen's edges.
constexpr uint16_t kAnchoredGeometry =
    VIEWFLAG_FROM_RIGHT | VIEWFLAG_WIDTH_FROM_SCREEN | VIEWFLAG_FROM_BOTTOM | VIEWFLAG_HEIGHT_FROM_SCREEN;

// Checks the layout records of a configuration chunk of `used` bytes: the
// entry list, every window's length against its instrument count, every icon
// set's against its icon count, and every defaults record's end marker.
// 0, or -1 with *why naming the fault.
int32_t CheckLayoutRecords(const uint8_t* block, int32_t used, std::string* why);

// ---- the primitives --------------------------------------------------------------------------------
// (Declared in engine/media_editor_services.h.) ResizeLayoutBlock /
// ResizeConfigBlock replace oldLength bytes at `at` by newLength bytes from
// source, growing the chunk to 3/2 of its capacity as often as needed; the
// world stamp's offset in the chunk header follows the bytes after `at`;
// every engine pointer into the chunk follows its bytes; then the records are
// indexed again. While the layout editor runs a change of the configuration
// rebuilds its element list and marks the layout changed. 0, or -1 (out of
// memory after the alert, gOutOfMemoryFlag set, nothing changed; or a range
// outside the chunk).

// Rebuilds the engine's pointers into both chunks: the view table (and
// gViewCount), the user functions, the settings record, the device list,
// the environment; then selects the current view type again.
void IndexLayoutRecords();

// ---- looking records up ------------------------------------------------------------------------------
// The record (its head) of window n, or null: the n-th window record of the
// configuration, or (when it has fewer) of the preferences.
uint8_t* WindowEntry(int32_t n);
// Windows of the configuration chunk.
int32_t ConfigWindowCount();
// Icon-set records of the configuration chunk.
int32_t ConfigIconSetCount();
// The end mark of the configuration chunk's record list, or null (no chunk, a damaged list).
uint8_t* EndMarkOfLayoutBlock();
// Whether `p` lies inside the used bytes of the configuration chunk.
bool InLayoutBlock(const uint8_t* p);

// ---- the operations --------------------------------------------------------------------------------
// The head of the screen layout that holds window n (the main view counts as
// a head), or -1 when the chain ends before n.
int32_t FindScreenLayoutHead(int32_t n);
// Adds a window (its 119-byte view record) after the screen layout of window
// `after`: the new window's number (for a texture window the head's), or -1.
int32_t AddView(const uint8_t* view, int32_t after);
// Removes window n with its instruments (the only window leaves the default
// layout): 0, or -1 when there is no such window in the configuration.
int32_t DeleteView(int32_t n);
// Writes an instrument (20 bytes) into slot `slot` of window n, or appends
// it when the slot is not in use: the slot written, or -1.
int32_t SetViewInstrument(const uint8_t* instrument, int32_t n, int32_t slot);
// Marks slot `slot` of window n deleted (trailing deleted slots go), and
// removes the variable's default when no instrument shows it any more: 0, or -1.
int32_t DeleteViewInstrument(int32_t n, int32_t slot);
// Writes an icon (24 bytes) at `position` of icon set `set` (a new set when
// there is none; past the last icon: appended); `searchPrefs` 0 leaves the
// preferences out of the search. The set used, or -1.
int16_t AddIconToList(const uint8_t* icon, int32_t set, int32_t position, int32_t searchPrefs);
// Width and height of image n of the current display's image table: false
// (both 0) for a number outside 1 .. gImageCount - 1 or an image without pixels.
bool ImageSizeOnCurrentDisplay(int32_t n, int32_t* width, int32_t* height);
// The end marker of the layout block's record list, or null when the list
// is damaged or has none.
uint8_t* LayoutListEnd();
// Removes icon `position` of icon set `set`: 0, or -1.
int16_t DeleteIconFromList(int32_t set, int32_t position);
// The default layout: one full-screen window from the preferences' first
// window and an icon set with its background icon alone.
void ResetLayoutToDefault();

// ---- while the layout editor runs -------------------------------------------------------------------
// Set by the editor: its element list is rebuilt after a change, and alerts
// name the limits.
extern uint8_t gLayoutEditorRunning;
extern uint8_t gLayoutChanged;
// The editor's rebuild of its element list (null outside the editor).
extern void (*gLayoutRecordsChanged)();
