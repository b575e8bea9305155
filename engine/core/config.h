// The world configuration: the entry list of the two configuration blocks
// (the layout block read from the world or configuration file, and the
// preferences block read from LEW.CFG), the rule that picks an entry, the
// application of the general settings, the settings and records the
// configurations give, and the selection of key tables and icon sets. The
// loaders that bring the components a configuration names into their
// buffers are storage's (engine/storage/component_loaders.h).
//
// Both blocks are CNFG chunks: a 256-byte header, then from byte 256 entries
// {int16 type, int16 length including the 4-byte head, payload}, ended by an
// entry whose type is negative. Entry offsets below count from the entry's
// first byte.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/device_library.h"

// ---- entry types ------------------------------------------------------------------------
enum : int16_t {
    CFG_GENERAL = 0,            // general settings
    CFG_PALETTE = 1,            // palette file name (PALT)
    CFG_VIEW = 2,               // a view record
    CFG_ICON_SET = 3,           // uint16 count, count records of 24 bytes
    CFG_KEY_TABLE = 4,          // int16 count, count records {int16 key, uint32 code}
    CFG_DATA_SLOT = 5,          // data-slot file name
    CFG_DEVICE_LIBRARY = 6,     // device library, loaded at once and kept
    CFG_SHAPES = 7,             // SHAP
    CFG_WORLD = 8,              // WRLD
    CFG_MARK_FUNCTION = 9,      // byte function number, compiled code from +5
    CFG_WORLD_MESSAGES = 11,    // MESS
    CFG_SYSTEM_RESOURCES = 13,  // RESC or RSRC
    CFG_FONT = 14,              // FONT
    CFG_VIEW_TYPE = 15,         // view-type table
    CFG_INSTRUMENTS = 16,       // {int16 instrument, uint32, uint32}, negative ends
    CFG_INTERFACE_IMAGES = 17,  // SPRT
    CFG_KEY_PATCH = 18,         // records as CFG_KEY_TABLE
    CFG_WORLD_RESOURCES = 20,   // RESC or RSRC
    CFG_VIEW_TYPE_PATCH = 21,
    CFG_WORLD_IMAGES = 22,      // SPRT
    CFG_WORLD_DEVICE = 23,      // device library of kind 0
    CFG_INPUT_TIMING = 24,
    CFG_USERS = 26,
    CFG_SOUNDS = 27,            // SOUN
    CFG_SYSTEM_MESSAGES = 29,   // MESS
    CFG_VIEW_TYPE_DEVICE = 30,
    CFG_KEYBOARD_RECORD = 31,   // 512 bytes
    CFG_PREFERENCE_DEVICE = 32, // as CFG_DEVICE_LIBRARY
    CFG_DEVICE_LIST = 33,
    CFG_DEVICE_SLOT = 34,       // device slot without a library (kind 4)
    CFG_WORLD_DEVICE_8 = 35,    // device library of kind 8
    CFG_ENVIRONMENT = 36,       // 98-byte environment record
};

constexpr int32_t kConfigEntriesStart = kChunkHeaderSize;
constexpr int32_t kConfigEntryHead = 4;
// The head of every entry.
enum : int32_t {
    CFGENTRY_TYPE = 0,    // int16, negative ends the list
    CFGENTRY_LENGTH = 2,  // int16, the head included
};
constexpr int32_t kMaxViewEntries = 50;      // view entries; view 0 is the default view
constexpr int32_t kEnvironmentSize = 98;
constexpr int32_t kKeyTableSize = 1024;
constexpr int32_t kMarkFunctionCount = 128;
constexpr int32_t kDataSlotCount = 32;
constexpr int32_t kWorldMessageCount = 200;
constexpr int32_t kKeyboardRecordSize = 512;

// General settings (type 0): offsets in the entry, its head included.
enum : int32_t {
    GENERAL_TIMER_PERIODS = 4,      // uint16 x4, timers 1 to 4 (0 stopped)
    GENERAL_AMBIENT = 12,           // uint8 initial ambient light
    GENERAL_KEYBOARD = 13,          // int16 x2
    GENERAL_DETAIL = 17,            // int16
    GENERAL_DISPLAY_MODE = 19,      // uint8
    GENERAL_BACKGROUND_MODE = 20,   // uint8
    GENERAL_DRAW_LIST = 21,         // uint32 drawing-list capacity
    GENERAL_BACKGROUND_COLOUR = 25, // uint8
    GENERAL_TEXTURE_DETAIL = 26,    // uint8
    GENERAL_OPTIONS = 27,           // uint32 gWorldConfigFlags
    GENERAL_MOVE_STEP_LOW = 31,     // uint16
    GENERAL_TURN_STEP = 33,         // int16
    GENERAL_UNDO_SIZE = 37,         // uint32
    GENERAL_KEPT_SETTINGS_WORD = 41,  // int16
    GENERAL_MOVE_STEP_HIGH = 43,    // uint16
    GENERAL_POLL_PERIOD = 45,       // uint16
    GENERAL_MIN_FRAME_TIME = 47,    // uint16
    GENERAL_POINT_SIZE = 49,        // uint16 bytes per drawing-list vertex
    GENERAL_TIME_SCALE = 51,        // uint16
};
// Input timing (type 24): the payload is the settings record gCnfgSettings;
// the seven input times and distances are int16 from entry +79.
constexpr int32_t kInputTimingTimes = 79;
// Instruments (type 16): entries of 10 bytes from the entry's +4.
enum : int32_t {
    INSTRENT_INDEX = 0,     // int16, negative ends
    INSTRENT_VARIABLE = 2,  // uint32
    INSTRENT_STYLE = 6,     // uint32
    kInstrumentEntrySize = 10,
};
// The environment record (type 36, kEnvironmentSize bytes): each fog and
// ambient value is followed by its initial value, which the world reset
// restores.
enum : int32_t {
    ENV_OPTIONS = 0,          // uint32; bits 0-1 the depth mode
    ENV_NEAR_CLIP = 20,       // int32
    ENV_FAR_CLIP = 24,        // int32
    ENV_FOG_START = 36,       // int32
    ENV_FOG_START_INITIAL = 40,
    ENV_FOG_END = 44,         // int32
    ENV_FOG_END_INITIAL = 48,
    ENV_FOG_DENSITY = 52,     // int32
    ENV_FOG_DENSITY_INITIAL = 56,
    ENV_FOG_COLOUR = 60,      // uint8 x4
    ENV_FOG_COLOUR_INITIAL = 64,
    ENV_AMBIENT = 68,         // uint8 x4
    ENV_AMBIENT_INITIAL = 72,
    ENV_SMOOTHING_COSINE = 76,  // float: shape normals smooth facets whose normals' dot product is greater
};
constexpr uint32_t kEnvDepthModeBits = 0x3;
// Icon set (type 3), from the payload: a uint16 count, then the icon records.
// An icon record: the icon's rectangle on the screen and the event code it
// posts for each state of the pointer buttons (bits 0-1, 0 to 3).
enum : int32_t {
    ICONSET_COUNT = 0,
    ICONSET_RECORDS = 2,
    kIconRecordSize = 24,
    ICON_X = 0,           // int16
    ICON_Y = 2,           // int16
    ICON_WIDTH = 4,       // uint16
    ICON_HEIGHT = 6,      // uint16
    ICON_CODES = 8,       // uint32 x4
    ICON_COMMAND_CELLS = 10,  // the three uint32 cells +10, +14, +18 the pointer-button check reads
};
// Key table and key patch (types 4 and 18), from the entry's start: an int16
// count, then the key records.
enum : int32_t {
    KEYTABLE_COUNT = 4,
    KEYTABLE_RECORDS = 6,
    kKeyRecordSize = 6,
    KEYREC_KEY = 0,   // int16, an index into the 1024-entry key table
    KEYREC_CODE = 2,  // uint32 event code
};
// Users (type 26), from the entry's start.
enum : int32_t {
    USERS_COUNT = 4,           // int16
    USERS_LOCAL = 6,           // int16, counting from 0
    USERS_WAIT_TIME = 8,       // uint32
    USERS_SECOND_PERIOD = 12,  // uint32
    USERS_THIRD_VALUE = 16,    // uint32
    kUsersEntrySize = 20,
};
// Device list (type 33), from the payload: class blocks, each a head and its
// device records, ended by the class kDeviceListEnd.
enum : int32_t {
    DEVBLOCK_CLASS = 0,    // uint16
    DEVBLOCK_LENGTH = 2,   // uint16, the head included
    DEVBLOCK_COUNT = 4,    // uint16 records
    DEVBLOCK_RECORDS = 6,
};
constexpr uint16_t kDeviceListEnd = 0xFFFF;
// A device record: the device type, its flags and its settings data.
enum : int32_t {
    DEVREC_TYPE = 0,         // int16
    DEVREC_FLAGS = 2,        // uint8 DEVFLAG_ bits
    DEVREC_DATA_LENGTH = 3,  // int16 n
    DEVREC_DATA = 5,         // n bytes
    DEVREC_WINDOW_X = 5,     // a display's data: int16 x, y of its window origin
    DEVREC_WINDOW_Y = 7,
    DEVREC_DISPLAY_WORD = 9,  // and an int16 the display gets as its device word
};
// Mark function (type 9), from the entry's start.
enum : int32_t {
    MARKFN_NUMBER = 4,  // uint8, bits 0-6 the function number
    MARKFN_CODE = 5,    // compiled code
};
// A device-library entry (types 6 and 32): the head and an 80-byte name.
constexpr int32_t kDeviceLibraryNameSize = 80;
constexpr int32_t kDeviceLibraryEntrySize = kConfigEntryHead + kDeviceLibraryNameSize;

// ---- the entry walk -------------------------------------------------------------------
// Checks the entry list of a configuration chunk of `used` bytes: every entry
// head lies inside the used size, every length is at least 4 and ends inside
// it, and a terminating entry (negative type) is reached. Returns the number of
// entries, or -1 with gMessageText naming the fault.
int32_t CheckConfigEntries(const uint8_t* block, int32_t used);
// The first entry (null when the list is empty or damaged) and the one after
// `entry` (null at the terminator). Both assume a list CheckConfigEntries
// accepted; they still never step outside `used`.
uint8_t* ConfigFirstEntry(uint8_t* block, int32_t used);
uint8_t* ConfigNextEntry(uint8_t* block, int32_t used, uint8_t* entry);
inline int16_t ConfigEntryType(const uint8_t* entry);
inline int32_t ConfigEntryLength(const uint8_t* entry);

// The n-th entry (from 0) of `type` in one block; null when there is none or
// the block is damaged.
uint8_t* FindConfigEntryInBlock(uint8_t* block, int32_t used, int32_t type, int32_t n);

// Block orders of the selection rule.
enum ConfigOrder : int32_t {
    CONFIG_LAYOUT_THEN_PREFS = 0,
    CONFIG_PREFS_THEN_LAYOUT = 1,
    CONFIG_LAYOUT_ONLY = 2,
    CONFIG_PREFS_ONLY = 3,
};
// The selection rule: the n-th entry of `type` in the first block of the
// order; when that block has no n-th such entry, the n-th in the other block.
// *fromPrefs (when given) says which block it came from.
uint8_t* FindConfigEntry(int32_t type, int32_t n, ConfigOrder order, int32_t* fromPrefs = nullptr);

// A field of type T at byte `at` of an entry of `len` bytes, when it lies
// inside the entry: true with *out set; false with *out left as it was.
template <typename T>
bool ConfigEntryField(const uint8_t* entry, int32_t len, int32_t at, T* out) {
    if (at + static_cast<int32_t>(sizeof(T)) > len) return false;
    std::memcpy(out, entry + at, sizeof(T));
    return true;
}

// The file name an entry names (its payload, up to the first zero byte or its
// end), for entries of the file-name types.
std::string ConfigEntryName(const uint8_t* entry);

// ---- the environment -------------------------------------------------------------------
// Start-up's environment step: copies the 98-byte record gEnvironment points
// at (the built-in default record when none was configured) into
// gEnvironmentCopy, keeps the source in gEnvironmentSource and points
// gEnvironment at the copy.
void BindEnvironmentCopy();

// ---- selectors ----------------------------------------------------------------------------
int32_t SelectIconSet(int32_t n);
// Key table n: the preferences' key-table record n (types 4 and 18 counted
// together), then the configuration's record n over it; a damaged record is
// left out.
int32_t SelectKeyTable(int32_t n);
// Null for a sound key-table record of `len` bytes (type 4 or 18), else the
// fault in words.
const char* KeyTableFault(const uint8_t* entry, int32_t len);
// Shows `message` (table number, fault) for every damaged key-table record
// of a checked chunk; the number of them.
int32_t ReportDamagedKeyTables(uint8_t* block, int32_t used, int32_t message);
int32_t LoadImageCodecLibrary();
void AssignDeviceRecords();
void SelectActiveDevices();
void ApplyDeviceSettings();
// Shows the pending message (gPendingMessageFormat) with OK and Cancel: OK
// forgets it and answers 1; Cancel keeps it for later and answers 0, as does
// a call with no message pending.
int32_t ShowPendingMessage();

// ---- general settings (type 0) ---------------------------------------------------------------
// Those declared as references lie on the arena's static page, so that script
// references to them are Ref32 values.
extern int16_t gKeyboardConfig[2];       // +13, +15 (initial 4, 1)
extern int16_t& gDetailLevel;            // +17
extern uint8_t gConfigDisplayMode;       // +19
extern uint8_t& gBackgroundMode;         // +20
extern uint32_t gConfigDrawListCapacity; // +21 (initial 40000, at least 6000)
extern uint8_t gBackgroundColour;        // +25
extern uint8_t& gTextureDetail;          // +26
extern uint32_t& gWorldConfigFlags;      // +27
extern int32_t gDefaultMoveStep;         // +31 low word, +43 high word (initial 1000)
extern int16_t gDefaultTurnStep;         // +33 (initial 911)
extern uint32_t gConfigUndoBufferSize;   // +37 (0 becomes 4000)
extern int16_t gKeptSettingsWord;        // +41, not read by the engine: kept for writing back
extern uint16_t gInputPollPeriod;        // +45 (0 becomes 100)
extern uint16_t gMinFrameTime;           // +47 (0 becomes 50, at most kMaxMinFrameTime)
extern uint16_t gConfigDrawListPointSize;  // +49 (4 to 20, initial 4)
// +51, the in-world clock's rate: gTimeScale (engine/core/world_clock.h).
extern int32_t gKeepSoundsOnPaletteChange;  // bit 22 of gWorldConfigFlags

// Takes the general-settings fields from +13 on (all but the four timer
// periods) from an entry of `len` bytes into the globals above: a field the
// entry is too short for is left alone, and each keeps its minimum or default.
void ApplyGeneralSettingFields(const uint8_t* entry, int32_t len);

// Settings that size or lay out buffers allocated once at start-up take
// effect at the next start: the gConfig... values above are the settings as
// the configurations give them (and as a save writes them back), the values
// below what the buffers were made with. Start-up copies each setting,
// bounded, into its working value (SizeStartupBuffers); a world opened
// later changes only the setting.
extern uint32_t gDrawListCapacity;   // drawing-list buffers 1 and 2 hold this, buffer 0 twice
extern uint32_t gUndoBufferSize;     // the undo journal's buffer
extern uint16_t gDrawListPointSize;  // bytes per drawing-list vertex, as told to the display devices
constexpr uint32_t kMaxDrawListCapacity = 16u << 20;
constexpr uint32_t kMaxUndoBufferSize = 16u << 20;
void SizeStartupBuffers();

constexpr uint16_t kMaxMinFrameTime = 1000;  // ms

// Option bits of gWorldConfigFlags (general settings +27).
constexpr uint32_t kConfigFlagShowTimings = 0x1;          // the frame-timings window is shown
constexpr uint32_t kConfigFlagPauseOnError = 0x2;         // the script-error window waits for the user (viewer and world editor)
constexpr uint32_t kConfigFlagCrosshair = 0x10;           // the crosshair is drawn at the view centre
constexpr uint32_t kConfigFlagPickAtCrosshair = 0x20;     // picks and the pointer view go by the crosshair
constexpr uint32_t kConfigFlagRateOption = 0x40;          // cleared on entry and by the frame-rate settings
constexpr uint32_t kConfigFlagViewLayout = 0x80;          // a monitor option; a change lays the views out again
constexpr uint32_t kConfigFlagRelight = 0x100;            // a world reset relights the world
constexpr uint32_t kConfigFlagLighting = 0x200;           // real-time lighting
constexpr uint32_t kConfigFlagHorizonUnscaled = 0x400;    // horizon bands keep their spacing at any zoom
constexpr uint32_t kConfigFlagBoundingBoxes = 0x800;      // bounding boxes are drawn
constexpr uint32_t kConfigFlagSortingCuboids = 0x1000;    // sorting cuboids are drawn
constexpr uint32_t kConfigFlagCollisionBoxes = 0x2000;    // collision boxes are drawn
constexpr uint32_t kConfigFlagShapelessAsBoxes = 0x4000;  // objects without a shape show as boxes
constexpr uint32_t kConfigFlagFrameLimit = 0x10000;       // frames last at least the minimum frame time
constexpr uint32_t kConfigFlagPointerToggle = 0x20000;    // the first frame toggles the pointer hand-over
constexpr uint32_t kConfigFlagShowInvisibleFacets = 0x40000;  // colour-0 facets are drawn and picked
constexpr uint32_t kConfigFlagKeepSounds = 0x400000;      // sounds play on across palette changes
constexpr uint32_t kConfigFlagSelectionBox = 0x800000;    // the world editor boxes its selected object
constexpr uint32_t kConfigFlagShowInvisibleObjects = 0x1000000;  // invisible objects show as boxes
constexpr uint32_t kConfigFlagAxes = 0x2000000;           // the axes are drawn
constexpr uint32_t kConfigFlagInterlace = 0x8000000;      // interlaced display

// ---- settings record (type 24) --------------------------------------------------------------
// The payload of the type-24 entry: editor colours and options, the dialogue
// colour scheme and the input timing. Offsets from the payload's first byte;
// the editors copy its first 120 bytes, so a shorter record is refused.
constexpr int32_t kSettingsRecordSize = 120;
enum : int32_t {
    SETTINGS_POINT_COLOUR = 0,         // renderer: point marks
    SETTINGS_CORNER_COLOUR = 2,        // renderer: corner marks
    SETTINGS_BOX_COLOUR = 3,           // bounding boxes; the shape editor's rubber band
    SETTINGS_AXIS_COLOURS = 4,         // three axis colours, x y z
    SETTINGS_SHAPE_BACKGROUND = 7,
    SETTINGS_COLLISION_COLOUR = 8,
    SETTINGS_SORTING_COLOUR = 9,
    SETTINGS_GEOMETRIC_STEP = 10,      // int16, 3..8
    SETTINGS_RELATIVE_STEP = 12,       // int16: 1000, 100, 10 or 1
    SETTINGS_SHAPE_OPTIONS = 14,       // uint32
    SETTINGS_PLAY_OPTIONS = 18,
    SETTINGS_OBJECT_NUMBERS = 19,      // 0 decompile object names, else numbers
    SETTINGS_FACET_COLOUR = 20,
    SETTINGS_MARKER_COLOUR = 21,
    SETTINGS_SELECTED_FACET_COLOUR = 22,
    SETTINGS_NUMBER_COLOUR = 24,
    SETTINGS_LABEL_COLOUR = 25,
    SETTINGS_SELECTED_BOX_COLOUR = 27,
    SETTINGS_INVISIBLE_COLOUR = 28,
    SETTINGS_IMAGE_EDITOR_COLOUR = 29,
    SETTINGS_LAYOUT_CLEAR = 30,
    SETTINGS_WAVEFORM_BACKGROUND = 31,
    SETTINGS_RESOURCE_BACKGROUND = 32,
    SETTINGS_KEYS_CLEAR = 33,
    SETTINGS_SCHEME = 34,              // dialogue colour scheme entry k at 34 + k
    SETTINGS_TIMINGS = 75,             // seven int16 (entry offsets 79..91, below)
    SETTINGS_VIEW_DIRECTION = 89,      // int16
};
// Entries of the dialogue colour scheme (colour codes 256 + k).
constexpr int32_t kSchemeEntries = 0x29;
// The view direction is the word after the seven timings (the repeat interval
// is the word after the repeat delay, at payload byte 85).
static_assert(SETTINGS_VIEW_DIRECTION >= SETTINGS_TIMINGS + 7 * 2, "the view direction overlaps the input timings");
// The built-in settings record: used whenever no configuration holds one.
extern const std::array<uint8_t, kSettingsRecordSize> kDefaultSettingsRecord;

// ---- input timing (in the settings record) --------------------------------------------------------
// The bound settings record: a type-24 payload, or the built-in record (never null).
extern uint8_t* gCnfgSettings;
extern int16_t gDoubleClickTime, gDoubleClickDistance, gClickTime, gClickDistance;
extern int16_t gRepeatDelay, gRepeatInterval, gScrollRepeatTime;
// Binds a fresh copy of the built-in settings record and its timings; the
// configuration's own record, when it has one, is bound over it.
void BindDefaultSettings();

// ---- users (type 26) ---------------------------------------------------------------------
extern int16_t gNumUsers;       // 1
extern int16_t gLocalUser;      // 0
// The wait time, second period and third value go to gNetworkParams.

// ---- kept records ---------------------------------------------------------------------------
extern uint8_t* gKeyboardDeviceRecord;  // keyboard device record payload (type 31)
extern uint8_t* gDeviceList;            // device list payload (type 33), null without one
extern uint8_t* gEnvironment;           // active environment record (98 bytes)
extern uint8_t (&gEnvironmentCopy)[kEnvironmentSize];  // on the arena's static page
extern uint8_t* gEnvironmentSource;
// Used whenever no configuration holds an environment record.
extern const uint8_t kDefaultEnvironmentRecord[kEnvironmentSize];
extern uint8_t* gMarkFunctionTable[kMarkFunctionCount];  // entry + 5 of each type-9 entry
extern int32_t gViewTypeCount;

// ---- selections -----------------------------------------------------------------------------
// On the arena's static page, so that scripts can hold references to entries.
extern uint32_t (&gKeyFunctionTable)[kKeyTableSize];
extern int32_t gKeyTableNumber;
extern uint8_t* gIconSet;          // payload of the selected type-3 entry, or null
extern int32_t gIconSetNumber;     // -1 = none
extern int32_t gIconPointerButton; // an icon sends 0x4600011C
extern int32_t gPaletteNumber;     // current palette, -1 = none
extern uint8_t gWorkingPalette[768];
extern uint8_t* gPaletteRgb;
extern uint8_t* gPaletteColourInfo;
extern uint8_t* gPaletteShadeRanges;
// A palette chunk holds records {int16 kind, uint16 length with the head,
// data} from the chunk header on: kind 0 the RGB triples, 1 the colour
// information, 2 the shade ranges. The built-in palette holds one of each in
// that order, so their data stand at fixed offsets.
constexpr int32_t kPaletteRecordHead = 4;
constexpr int32_t kPaletteRgbBytes = 768;
constexpr int32_t kPaletteColourInfoBytes = 2048;
constexpr int32_t kPaletteShadeRangeBytes = 256;
constexpr int32_t kDefaultPaletteRgb = kChunkHeaderSize + kPaletteRecordHead;
constexpr int32_t kDefaultPaletteColourInfo = kDefaultPaletteRgb + kPaletteRgbBytes + kPaletteRecordHead;
constexpr int32_t kDefaultPaletteShadeRanges = kDefaultPaletteColourInfo + kPaletteColourInfoBytes + kPaletteRecordHead;
constexpr int32_t kDefaultPaletteMinLength = kDefaultPaletteShadeRanges + kPaletteShadeRangeBytes;
static_assert(kDefaultPaletteRgb == 260 && kDefaultPaletteColourInfo == 1032 && kDefaultPaletteShadeRanges == 3084);

// ---- loaded components ----------------------------------------------------------------------
extern uint8_t* gWorldRecordList;  // typed-record list of the world, or null
extern uint8_t* gShapeNameTable;   // name list of the shapes, or null
extern const char* gWorldMessageTable[kWorldMessageCount];  // null = none

// Component folders and names: where each component came from and where it
// is saved. Start-up fills the defaults; the loaders overwrite them.
enum ComponentKind : int32_t {
    COMP_WORLD, COMP_SHAPES, COMP_PALETTE, COMP_FONT, COMP_SYSTEM_MESSAGES,
    COMP_WORLD_MESSAGES, COMP_SYSTEM_RESOURCES, COMP_WORLD_RESOURCES,
    COMP_INTERFACE_IMAGES, COMP_WORLD_IMAGES, COMP_SOUNDS, COMP_DATA, COMP_COUNT
};
extern std::string gComponentDir[COMP_COUNT];
extern std::string gComponentName[COMP_COUNT];
extern std::string gComponentSaveDir[COMP_COUNT];
extern std::string gComponentSaveName[COMP_COUNT];

// Data slots: engine blocks holding whole data files.
extern uint8_t* gDataSlots[kDataSlotCount];
extern int32_t gDataSlotLength[kDataSlotCount];
extern int32_t gDataSlotCapacity[kDataSlotCount];
extern std::string gDataSlotName[kDataSlotCount];

// Per display: the cache buffer of its interface images (0) and of its world
// images (1), and the image-table answer the display gave last.
extern uint8_t* gImageCaches[2][16];
extern void* gImageTableAnswers[2][16];
// Per display: the bytes a capture of its whole screen needs, as its answer
// for image 0 of an image table gave it (0 until a table was loaded).
extern uint32_t gScreenCaptureSize[16];

// A message waiting to be shown by ShowPendingMessage (format and two integers).
extern const char* gPendingMessageFormat;
extern int32_t gPendingMessageArgs[2];

inline int16_t ConfigEntryType(const uint8_t* entry) {
    return static_cast<int16_t>(entry[0] | (entry[1] << 8));
}
inline int32_t ConfigEntryLength(const uint8_t* entry) {
    return static_cast<int16_t>(entry[2] | (entry[3] << 8));
}

// Calls `visit(class, record)` for every record of the device list, in order,
// stopping at the end block or at anything that does not lie inside the list.
template <typename Visit>
void WalkDeviceList(Visit visit) {
    uint8_t* list = gDeviceList;
    if (list == nullptr) return;
    // The list was checked with its configuration entry; its length is the entry's.
    const int32_t len = ConfigEntryLength(list - kConfigEntryHead) - kConfigEntryHead;
    int32_t at = 0;
    while (len - at >= DEVBLOCK_RECORDS) {
        const uint16_t cls = LoadU16(list, size_t(at + DEVBLOCK_CLASS));
        if (cls == kDeviceListEnd || cls >= kDeviceClassCount) return;
        const int32_t blockLen = LoadU16(list, size_t(at + DEVBLOCK_LENGTH));
        const int32_t count = LoadU16(list, size_t(at + DEVBLOCK_COUNT));
        if (blockLen < DEVBLOCK_RECORDS || blockLen > len - at) return;
        int32_t r = at + DEVBLOCK_RECORDS;
        for (int32_t i = 0; i < count && at + blockLen - r >= DEVREC_DATA; ++i) {
            const int32_t n = LoadI16(list, size_t(r + DEVREC_DATA_LENGTH));
            if (n < 0 || n > at + blockLen - r - DEVREC_DATA) return;
            visit(static_cast<int32_t>(cls), list + r);
            r += DEVREC_DATA + n;
        }
        at += blockLen;
    }
}

