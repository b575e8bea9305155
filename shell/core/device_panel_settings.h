// The settings behind the device panels of the Devices page: where each
// panel finds its device's bytes, the layout of those bytes, and how a panel
// writes them back. No widgets here; shell/device_panels.cpp binds them.
//
// A panel that edits device data keeps a copy of the first 276 bytes of the
// view-type table (gViewTypeTable) and holds the device's data inside that
// copy from byte 80, so it handles at most 196 data bytes.
//
// Device data layouts (offsets from the record's data):
//   serial (panel 272):   +0 int16 port: 0 "None", 1..4 "COM1".."COM4"
//   mouse mode (263/259), 10 bytes: +0 uint16 copy of the engine state
//       flags; +2, +3, +4 uint8 axis bytes with no button, the left button,
//       the right button held; +5..+7 kept; +8 uint8 movement sensitivity
//       0..90; +9 uint8 rotation sensitivity 0..90
//   mouse (256), 9 bytes: +0..+1 kept; +2 uint8 button flags (bit 0 button 1
//       moves, bit 1 button 2 moves); +3, +4, +5 axis bytes with no button,
//       button 1, button 2 held; +6..+8 kept
//   tracker (248), 13 bytes: +0 int16 port (as serial); +2 int16 initial
//       delay 1000..5000 ms; +4 int16 flags (bit 2 sudden change lock, bits
//       0-1 equal to 2 for CRT sync); +6..+8 axis codes of the left picture;
//       +9..+11 of the right picture; +12 uint8 number of trackers 1..3
// An axis byte holds the assignment of the first movement row in bits 0-2
// (bit 3 its "Absolute" flag) and of the second row in bits 4-6 (bit 7 its
// "Absolute" flag); assignments 0..5 are "Move X" .. "Rotate Z". A tracker
// axis code holds the axis in bits 0-1 (0 X, 1 Y, 2 Z) and the negative
// direction in bit 2.
//
// Users (configuration entry type 26, 20 bytes; config.h USERS_*): int16
// total users 1..32, int16 this user's id from 0, int32 long timeout ms,
// int32 short timeout ms, int32 a further value carried over.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Dialog numbers of the panels.
enum : int32_t {
    PANEL_TRACKER = 248,
    PANEL_MOUSE = 256,
    MOUSE_BUTTONS_DIALOG = 259,
    PANEL_NETWORK = 260,
    PANEL_WINDOWS = 261,
    PANEL_MOUSE_MODE = 263,
    PANEL_SERIAL = 272,
    PANEL_DISPLAY = 407,
};

// Control ids of the panels.
enum : int32_t {
    ID_SERIAL_PORT = 1609,        // port combo (serial and tracker panels)
    ID_MODE_COMBO = 1052,         // pointer mode
    ID_MODE_MOVE_BAR = 1454,      // "Movement Sensitivity"
    ID_MODE_TURN_BAR = 1569,      // "Rotation Sensitivity"
    ID_LEFT_MOVE = 1406,          // button 1 / left button "Move"
    ID_LEFT_SELECT = 1407,        // and "Select"
    ID_RIGHT_MOVE = 1540,         // button 2 / right button "Move"
    ID_RIGHT_SELECT = 1541,       // and "Select"
    ID_RESTORE = 1555,            // "&Restore"
    ID_TRACKER_COUNT = 1465,
    ID_TRACKER_CRT_SYNC = 1075,
    ID_TRACKER_LOCK = 1655,       // "Sudden Change Lock"
    ID_TRACKER_DELAY_BAR = 1598,
    ID_TRACKER_DELAY_TEXT = 1171,
    ID_NETWORK_LONG_TEXT = 1326,
    ID_NETWORK_LONG_BAR = 1327,
    ID_NETWORK_SHORT_TEXT = 1438,
    ID_NETWORK_SHORT_BAR = 1439,
    ID_NETWORK_TOTAL = 1671,
    ID_NETWORK_USER_ID = 1680,
    ID_DISPLAY_FULL_SCREEN = 2225,
    ID_DISPLAY_RESOLUTION = 2226,
    ID_DISPLAY_DRIVER = 2227,
};

constexpr int32_t kPanelViewTypeCopySize = 276;
constexpr int32_t kPanelDataOffset = 80;
constexpr int32_t kPanelDataMax = kPanelViewTypeCopySize - kPanelDataOffset;

enum : int32_t {
    SERIALDATA_PORT = 0,
    kSerialDataSize = 2,
    MODEDATA_FLAGS = 0,
    MODEDATA_AXES_NONE = 2,
    MODEDATA_AXES_LEFT = 3,
    MODEDATA_AXES_RIGHT = 4,
    MODEDATA_MOVE_SENSITIVITY = 8,
    MODEDATA_TURN_SENSITIVITY = 9,
    kModeDataSize = 10,
    MOUSEDATA_BUTTONS = 2,
    MOUSEDATA_AXES_NONE = 3,
    MOUSEDATA_AXES_BUTTON1 = 4,
    MOUSEDATA_AXES_BUTTON2 = 5,
    kMouseDataSize = 9,
    TRACKERDATA_PORT = 0,
    TRACKERDATA_DELAY = 2,
    TRACKERDATA_FLAGS = 4,
    TRACKERDATA_LEFT_AXES = 6,
    TRACKERDATA_RIGHT_AXES = 9,
    TRACKERDATA_COUNT = 12,
    kTrackerDataSize = 13,
};
// Axis byte fields.
enum : uint8_t {
    AXES_FIRST_MASK = 0x07,
    AXES_FIRST_ABSOLUTE = 0x08,
    AXES_SECOND_SHIFT = 4,
    AXES_SECOND_ABSOLUTE = 0x80,
};
constexpr int32_t kAxisAssignments = 6;  // "Move X" .. "Rotate Z"
// Mouse button flags (byte 2 of the mouse data).
enum : uint8_t {
    MOUSEBUTTON1_MOVES = 0x01,
    MOUSEBUTTON2_MOVES = 0x02,
};
// Tracker flags and codes.
enum : int16_t {
    TRACKER_CRT_SYNC_BITS = 0x0003,
    TRACKER_CRT_SYNC = 0x0002,
    TRACKER_SUDDEN_CHANGE_LOCK = 0x0004,
};
enum : uint8_t {
    TRACKERAXIS_AXIS = 0x03,
    TRACKERAXIS_NEGATIVE = 0x04,
};
constexpr int16_t kTrackerDelayMin = 1000;
constexpr int16_t kTrackerDelayMax = 5000;
constexpr int32_t kTrackerCountMax = 3;
constexpr int16_t kTrackerTypeNoSync = 4;  // the type whose count, sync and lock are hidden
constexpr int32_t kSensitivityMax = 90;
constexpr int32_t kSerialPortItems = 5;  // "None", "COM1".."COM4"

// Engine state flags the panels use (gEngineStateFlags).
enum : uint32_t {
    POINTERMODE_BITS = 0x07,
    POINTERMODE_KEY_OR_BUTTON = 0x05,  // item 0 "Key or center button"
    POINTERMODE_KEYBOARD = 0x01,       // item 1 "Keyboard"
    POINTERMODE_BUTTON_HELD = 0x02,    // item 2 "Center button (hold)"
    STATEFLAG_VISIBLE = 0x20,
    STATEFLAG_FLOATING = 0x40,
    STATEFLAG_LEFT_MOVES = 0x80,
    STATEFLAG_RIGHT_MOVES = 0x200,
};
constexpr int16_t kMouseModeType = 6;

// Network defaults and limits.
constexpr int16_t kUsersMax = 32;
constexpr int32_t kUsersBlockGrowth = 36;  // a block too full for the entry grows to its used size + 36
constexpr int32_t kLongTimeoutDefault = 30000;
constexpr int32_t kShortTimeoutDefault = 10000;
constexpr int32_t kTimeoutStep = 500;  // a bar position is the timeout / 500
constexpr int32_t kTimeoutBarMin = 1;
constexpr int32_t kTimeoutBarMax = 60;

// ---- device records ------------------------------------------------------------------------

// The records of the device list (gDeviceList) in class `cls` whose type id
// is `type`, in list order. The walk checks every block and record length
// against the list's entry and stops at the first that does not fit.
std::vector<uint8_t*> DeviceRecordsOfType(int32_t cls, int16_t type);

// A panel's copy of the view-type table with the device data from byte 80.
struct T_PANELDATA {
    std::array<uint8_t, kPanelViewTypeCopySize> viewType{};
    bool found = false;  // a matching record gave the data
    uint8_t* Data() { return viewType.data() + kPanelDataOffset; }
    const uint8_t* Data() const { return viewType.data() + kPanelDataOffset; }
};

// Takes the view-type copy (zeroes without a table) with the data of the
// first (`last` false) or last matching proportional record over it from
// byte 80 (at most kPanelDataMax bytes). Without a record the whole data
// part is zero and found is false.
T_PANELDATA LoadPanelData(int16_t type, bool last);
// Writes the data into every matching proportional record, each with its
// own data length (at most kPanelDataMax); the number of records written.
int32_t StorePanelData(int16_t type, const T_PANELDATA& data);
// Writes `size` bytes into the record (gDeviceSettings) of every active
// proportional device (gProportionalDeviceList) whose record's type is
// `type`, each at most its own data length; the number written.
int32_t StoreActiveDeviceData(int16_t type, const uint8_t* data, int32_t size);
// Re-reads the devices (SelectActiveDevices, ApplyDeviceSettings).
void RereadDevices();

// ---- value rules ---------------------------------------------------------------------------

// The mode combo's item for the engine state flags: 2 when 0x2 is set, else
// 0 when 0x4 is set, else 1 when 0x1 is set, else -1.
int32_t PointerModeItem(uint32_t flags);
// The flags with bits 0-2 set for a mode item (1 -> 001, 2 -> 010, any other -> 101).
uint32_t WithPointerMode(uint32_t flags, int32_t item);
// The combo item a tracker axis code shows, and the code an item stores.
int32_t TrackerAxisItem(uint8_t code);
uint8_t TrackerAxisCode(int32_t item);
// An axis byte's two assignments and "Absolute" flags, and the byte they make.
struct T_AXISPAIR {
    int32_t first = 0, second = 0;
    bool firstAbsolute = false, secondAbsolute = false;
};
T_AXISPAIR SplitAxisByte(uint8_t value);
uint8_t JoinAxisByte(const T_AXISPAIR& pair);

// ---- users (network panel) ------------------------------------------------------------------

struct T_USERSSETTINGS {
    int16_t total = 1;
    int16_t userId = 0;
    int32_t longTimeout = kLongTimeoutDefault;
    int32_t shortTimeout = kShortTimeoutDefault;
    int32_t further = 0;
    bool fromLayout = false;  // the entry came from the configuration file's block
};
// The last type-26 entry of the preferences block, or, when the engine read
// its configuration from a file (gConfigFromFile), the last one of the
// layout block, which then wins; the defaults without either. An entry
// shorter than 20 bytes is passed over.
T_USERSSETTINGS LoadUsersSettings();
// Appends a new type-26 entry with the settings at the end of the entry list
// of the block they came from (the preferences block by default), growing
// the block to its used size + 36 when fewer than 20 bytes are spare, and
// sets the block's modified bit (0x400 preferences, 0x1 configuration).
// False, after the out-of-memory alert, when the block cannot grow; false
// with nothing written for a missing or damaged block.
bool AppendUsersEntry(const T_USERSSETTINGS& settings);

// ---- display panel --------------------------------------------------------------------------

// The current display device's driver names and current driver (from its
// screen descriptor); empty names when it lists none or the current display
// device's type is not 4.
struct T_DISPLAYDRIVERS {
    std::vector<std::string> names;
    int32_t current = -1;
};
constexpr int16_t kDriverDisplayType = 4;
constexpr int32_t kDriverNamesMax = 64;  // names read from a descriptor at most
T_DISPLAYDRIVERS CurrentDisplayDrivers();
