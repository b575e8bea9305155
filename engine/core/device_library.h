// Device libraries: the 100-slot table of loaded libraries, the per-class
// table of device operation tables, the per-device tables start-up and the
// configuration fill, and the records the engine hands to devices or gets back
// from them. Built-in libraries are linked into the program and found by name
// before any file; an external library is a shared object loaded only from the
// program's device folder.
//
// Operations are counted by index: operation 0 creates/opens, 1 configures,
// 2 closes, 3 and up are class-specific.
#pragma once

#include <cstdint>

#include "devices/device_api.h"

// ---- classes, operation tables -------------------------------------------------------

enum DEVCLASS : int32_t {
    DEVCLASS_KEYBOARD = 0,
    DEVCLASS_POINTING = 1,
    DEVCLASS_UNKNOWN2 = 2,
    DEVCLASS_DISPLAY = 3,
    DEVCLASS_TIMING = 4,
    DEVCLASS_PROPORTIONAL = 5,
    DEVCLASS_SOUND = 6,
    DEVCLASS_UNKNOWN7 = 7,
    DEVCLASS_NETWORK = 8,
    DEVCLASS_SERIAL = 9,
};
constexpr int kDeviceClassCount = 10;
constexpr int kDevicesPerClass = 16;
constexpr int kDeviceOpCount = 32;
constexpr int kDeviceSlotCount = 100;

// One operation: one argument (a record pointer or a small value), a record
// pointer back (null when the operation has no result).
using T_DEVICEOP = void* (*)(void* arg);
struct T_DEVICEOPS {
    T_DEVICEOP op[kDeviceOpCount];
};

extern T_DEVICEOPS* gDeviceOpTables[kDeviceClassCount][kDevicesPerClass];
extern int16_t gRegisteredDeviceCounts[kDeviceClassCount];

// The row of a class, under the names the engine uses for them.
inline T_DEVICEOPS* (&gKeyboardDeviceOps)[kDevicesPerClass] = gDeviceOpTables[DEVCLASS_KEYBOARD];
inline T_DEVICEOPS* (&gPointerDeviceOps)[kDevicesPerClass] = gDeviceOpTables[DEVCLASS_POINTING];
inline T_DEVICEOPS* (&gDisplayDeviceOps)[kDevicesPerClass] = gDeviceOpTables[DEVCLASS_DISPLAY];
inline T_DEVICEOPS* (&gTimingDeviceOps)[kDevicesPerClass] = gDeviceOpTables[DEVCLASS_TIMING];
inline T_DEVICEOPS* (&gProportionalDeviceOps)[kDevicesPerClass] = gDeviceOpTables[DEVCLASS_PROPORTIONAL];
inline T_DEVICEOPS* (&gSoundDeviceOps)[kDevicesPerClass] = gDeviceOpTables[DEVCLASS_SOUND];
inline T_DEVICEOPS* (&gNetworkDeviceOps)[kDevicesPerClass] = gDeviceOpTables[DEVCLASS_NETWORK];

// Calls operation `op` of device `dev` of class `cls`; null when the device has
// no table or the cell is empty.
void* CallDeviceOp(int32_t cls, int32_t dev, int32_t op, void* arg);
inline void* CallDeviceOpValue(int32_t cls, int32_t dev, int32_t op, intptr_t value) {
    return CallDeviceOp(cls, dev, op, reinterpret_cast<void*>(value));
}

// ---- per-class and per-device tables ---------------------------------------------------

// Device flag bits (one byte per class and device).
enum : uint8_t {
    DEVFLAG_ENABLED = 0x01,
    DEVFLAG_RUNNING = 0x04,
};

// The device's record in the device list (configuration entry 33): {int16
// type, byte flags, int16 data length n, n bytes}; null when it has none.
extern uint8_t* gDeviceSettings[kDeviceClassCount][kDevicesPerClass];
extern uint8_t gDeviceTypes[kDeviceClassCount][kDevicesPerClass];
extern uint8_t gDeviceFlags[kDeviceClassCount][kDevicesPerClass];
// Description record of each device (operation 0 with no block) and the
// addresses of its name (+4) and set-up dialogue name (+20).
extern uint8_t* gDeviceDescriptions[kDeviceClassCount][kDevicesPerClass];
extern const char* gDeviceNames[kDeviceClassCount][kDevicesPerClass];
extern const char* gDeviceSetupDialogues[kDeviceClassCount][kDevicesPerClass];
// Active device numbers per class and their counts, with the copies saved at
// start (the device set-up page compares against them).
extern int16_t gActiveDeviceUnits[kDeviceClassCount][kDevicesPerClass];
extern int16_t gActiveDeviceCounts[kDeviceClassCount];
extern int16_t gSavedActiveDeviceUnits[kDeviceClassCount][kDevicesPerClass];
extern int16_t gSavedActiveDeviceCounts[kDeviceClassCount];
// The current device of each class (the device number a class's calls address).
extern int16_t gCurrentDevice[kDeviceClassCount];

inline int16_t (&gDisplayDeviceList)[kDevicesPerClass] = gActiveDeviceUnits[DEVCLASS_DISPLAY];
inline int16_t& gDisplayDeviceCount = gActiveDeviceCounts[DEVCLASS_DISPLAY];
inline int16_t& gCurrentDisplayDevice = gCurrentDevice[DEVCLASS_DISPLAY];
inline int16_t (&gSoundDeviceList)[kDevicesPerClass] = gActiveDeviceUnits[DEVCLASS_SOUND];
inline int16_t& gSoundDeviceCount = gActiveDeviceCounts[DEVCLASS_SOUND];
inline int16_t& gCurrentSoundDevice = gCurrentDevice[DEVCLASS_SOUND];
inline int16_t& gCurrentTimingDevice = gCurrentDevice[DEVCLASS_TIMING];
inline int16_t& gCurrentKeyboardDevice = gCurrentDevice[DEVCLASS_KEYBOARD];
inline int16_t& gCurrentPointerDevice = gCurrentDevice[DEVCLASS_POINTING];
inline int16_t& gCurrentProportionalDevice = gCurrentDevice[DEVCLASS_PROPORTIONAL];
inline int16_t& gCurrentNetworkDevice = gCurrentDevice[DEVCLASS_NETWORK];

// ---- records exchanged with devices --------------------------------------------------------

// The record every device's open operation gets. `data` is set before each open.
struct T_DEVICEPARAMBLOCK {
    T_DEVICEOPS* (*opTables)[kDevicesPerClass];
    int16_t* activeCounts;
    int16_t (*activeUnits)[kDevicesPerClass];
    void* data;
};
extern T_DEVICEPARAMBLOCK gDeviceParamBlock;

// Description record (operation 0 with null): status, type, a spare byte, a
// 16-character name at +4, the set-up dialogue name (terminated) at +20.
constexpr int kDeviceInfoStatus = 0;  // 0 when the device is ready
constexpr int kDeviceInfoType = 2;    // byte
constexpr int kDeviceInfoName = 4;
constexpr int kDeviceInfoSetup = 20;

// A proportional device's reading (operation 3): the button bits, then an
// int16 per channel.
enum : int32_t {
    PROPREAD_BUTTONS = 0,   // uint32, bit b for button b
    PROPREAD_CHANNELS = 4,  // int16 per channel
};

// A timer record: the timing device calls `callback` every `period` ms while
// the record is started (period 0 = off). The two words are the device's.
struct T_TIMERRECORD {
    uint32_t period;
    uint32_t reserved[2];
    void (*callback)();
};

// The timing device's status record: the millisecond clock first.
struct T_TIMINGSTATUS {
    int32_t milliseconds;
};

// The keyboard device's state record: status byte first; the 512 data bytes
// are the 256 key states followed by the 256-entry character table.
struct T_KEYBOARDSTATE {
    uint8_t status;
    uint8_t reserved[35];
    uint8_t* keyStates;    // +36: 256 key-state bytes (set-1 scan codes)
    uint8_t* charTable;    // +44: 256 character codes
    uint8_t modifiers;     // +48: 1/2 shift, 4 ctrl, 8 alt
    uint8_t heldFlags;     // +49: bit 0x10 a key is held
    uint8_t data[512];     // the storage keyStates and charTable point into
};
// Bits of T_KEYBOARDSTATE::modifiers and ::heldFlags.
enum : uint8_t {
    KBMOD_SHIFT = 0x03,  // either shift key
    KBMOD_CTRL = 0x04,
    KBMOD_ALT = 0x08,
    KBHELD_INPUT = 0x10,  // the held-input key: a command that asks to repeat runs again
};
// Bits of a key-state byte. The keyboard device sets and clears the down
// bit; the input poll keeps the others.
enum : uint8_t {
    KEYSTATE_DOWN = 0x02,
    KEYSTATE_FLUSHED = 0x04,  // input was flushed (an alert or modal dialog): the next press is taken once
    KEYSTATE_POSTED = 0x08,   // this press has posted its binding
    KEYSTATE_PAGE_256 = 0x10, // the binding comes from page 256 of the key table
    KEYSTATE_PAGE_512 = 0x20, // the binding comes from page 512
    KEYSTATE_SILENCE = 0x40,  // a press ends the scan without posting
};
// Keyboard configuration (operation 1): the two words of the general settings.
struct T_KEYBOARDCONFIG {
    int16_t word13;
    int16_t word15;
};

// The pointer state: position, buttons (bit 0 left, 1 right, 2 middle), edge bytes.
struct T_MOUSESTATE {
    int16_t x;
    int16_t y;
    uint16_t buttons;
    uint8_t edgeX;
    uint8_t edgeY;
};
// Bits of T_MOUSESTATE::buttons; the pointer bits of a dialogue's last input
// (gLastInputModifiers) are the same two low bits.
enum : uint16_t {
    POINTER_BUTTON_MAIN = 0x01,
    POINTER_BUTTON_SECOND = 0x02,
    POINTER_BUTTON_MIDDLE = 0x04,
    POINTER_BUTTONS = POINTER_BUTTON_MAIN | POINTER_BUTTON_SECOND,  // the two the editors wait for
};
// The pointer's open result: its status word, then its two timer records
// (null when it has none).
struct T_POINTEROPEN {
    int16_t status;
    T_TIMERRECORD* timers[2];
};

// Sound devices: a MIDI message (operation 3) is a byte count followed by the
// message bytes; the count is one byte, or (older senders) an int32 whose
// three high bytes are then 0. The answer is the voice handle (int32).
// Operation 5 plays samples handed over directly; operation 6 changes or
// queries a playing voice and answers an int32 (null when the handle is unknown).
struct T_SOUNDSAMPLES {
    int16_t format;        // 0 8-bit signed, 1 16-bit signed little-endian
    int32_t samples;
    const uint8_t* data;
};
struct T_SOUNDCONTROL {
    int32_t handle;
    int16_t request;       // 1 pitch (a note), 2 pan, 3 level (0-127), 4 loop (1/0), 0x8000 query
    int32_t value;
};
enum : int16_t {
    SOUNDCTL_PITCH = 1,
    SOUNDCTL_PAN = 2,
    SOUNDCTL_LEVEL = 3,
    SOUNDCTL_LOOP = 4,
    SOUNDCTL_QUERY = int16_t(0x8000),
};

// ---- library slots ---------------------------------------------------------------------

// The library's information block.
struct T_LIBRARYINFO {
    const char* name;
    uint32_t data;
    void* (*function)(uint32_t request, void* arg);
};

using T_APIENTRY = void* (*)(void* crtTable, void* apiVectors, int32_t request);

struct T_DEVICESLOT {
    T_APIENTRY entry;        // null for a slot without a library
    void* entryResult;       // block of the last entry call; int16 status first
    uint32_t module;         // 0 free, 0xFFFFFFFF in use without a library, else loaded
    char loadedPath[80];
    char name[80];
    int16_t flags;           // the kind byte and the LIBSLOT_ bits
    T_LIBRARYINFO info;
};
// Bits of a library slot's flags.
enum : int16_t {
    LIBSLOT_KEEP = 0x0001,         // kept until exit: a world change does not unload it
    LIBSLOT_PREFERENCES = 0x0002,  // loaded for the preferences or as the image codec
};
constexpr uint32_t kSlotNoLibrary = 0xFFFFFFFFu;

extern T_DEVICESLOT gDeviceLibraries[kDeviceSlotCount];
extern int16_t gLoadingSlot;

// A library built into the program: its file name ("FWTIME.DEV") and entry.
struct T_BUILTINLIBRARY {
    const char* name;
    T_APIENTRY entry;
};
// The built-in libraries (devices/ provides the table, ended by a null name).
extern const T_BUILTINLIBRARY gBuiltInLibraries[];

// Loads a library into the first free slot: the slot number, -1 (no free slot,
// or the container member could not be extracted), -30 (no such library or no
// entry point), -29 (its entry point refused).
int16_t LoadDeviceLibrary(const char* path, int32_t report, int32_t kind);
// -1 for a free slot; else the close status (0 for a slot without a library).
int16_t UnloadDeviceLibrary(int32_t slot);
// Loads a library named by a configuration entry of type 6 or 32: 0 or -1.
int16_t LoadDeviceEntry(const char* name);
// Exit routine: clears every operation table, then unloads the kept slots.
void UnloadMarkedDevices();
// Exit routine: unloads, from slot 99 down, the slots not kept until exit.
void FreeUnkeptDeviceLibraries();

int16_t RegisterDeviceOps(T_DEVICEOPS* ops, int32_t cls);
int16_t ReplaceDeviceOps(T_DEVICEOPS* ops, int32_t cls, int32_t device);
int16_t SetDeviceOp(T_DEVICEOP function, int32_t cls, int32_t device, int32_t op);
int16_t SetLibraryInfo(int32_t slot, const T_LIBRARYINFO* info);
T_LIBRARYINFO* FindLibraryInfo(const char* name);
// The information block published under `name`, the library `file` loaded
// first when none is; null when it still is not there or has no function.
T_LIBRARYINFO* FindOrLoadLibrary(const char* name, const char* file);

// 1 when some device of the class has exactly one of ENABLED and RUNNING set.
int32_t DeviceClassChanged(int32_t cls);

// Devices whose open operation succeeded and that have not been closed since
// (start-up sets and clears these; unloading a library closes the devices of
// its tables that are still open before the library goes).
extern bool gDeviceOpened[kDeviceClassCount][kDevicesPerClass];
// The slot of the library that registered a table (-1 when the table was
// registered outside a library's open call, or the entry is empty).
int16_t DeviceTableOwner(int32_t cls, int32_t device);

// The folder an external library is loaded from: gDeviceDir. A library named
// inside a world or clip-art container, or found in any other folder, is
// refused; built-in names are taken from the program itself wherever the path
// points.

// ---- what a library may call ---------------------------------------------------------------

// The service table handed to every library's entry point (one cell per
// service, callback or engine variable; cells never move; the cell numbers are
// those of devices/device_api.h), and the C run-time table beside it.
constexpr int kApiVectorCells = APICELL_COUNT;
constexpr int kCrtTableCells = CRTCELL_COUNT;
extern void* gApiVectors[kApiVectorCells];
extern void* gCrtTable[kCrtTableCells];
// The image codec's entries. The image record is the codec's own
// (T_IMAGEFILEDESC of devices/image_codec.h); the engine hands it on.
using T_IMAGECODECPREPARE = void* (*)(int32_t width, int32_t height, int32_t bitsPerPixel);  // null: refused
using T_IMAGECODECFREE = void (*)(void* record);
using T_IMAGECODECLOAD = int32_t (*)(const char* path, void* record);                 // 0 loaded
using T_IMAGECODECSAVE = int32_t (*)(const char* path, void* record, int32_t format);  // 0 saved
using T_IMAGECODECLOADPALETTE = int32_t (*)(const char* path, uint8_t* rgb768);       // 0 read
// Fills every cell of both tables (the loader does it before every entry
// call): service and data cells are set anew, the folder and name texts are
// copied in, and callback cells that are empty get the empty routine; a
// callback or filled cell a library has set keeps its content.
void InitApiVectors();
// The empty routine of the callback cells (any arguments, returns at once).
void ApiDoNothing();
// Calls a callback cell without arguments (cells 83 to 100); a cell still
// null before the first fill does nothing. Cells called with arguments
// (78, 79) skip the empty routine instead (IsEmptyCallback).
inline void CallApiCell(int32_t cell) {
    if (void* f = gApiVectors[cell]) reinterpret_cast<void (*)()>(f)();
}
// Unloading a library: every callback or filled cell that holds an address
// inside the library's loaded file (libraryBase: its load address, null for a
// built-in library) goes back to its initial content (the empty routine, or
// null), and so does every such cell the library changed during its open call
// (before/after: the table around that call) that still holds what the
// library put there.
void SnapshotApiCells(void** out);
void RestoreApiCells(const void* const* before, const void* const* after, const void* libraryBase);

// Ends the process: the engine's exit routines run, then exit with the
// 16-bit status sign-extended.
[[noreturn]] void ExitProgram(int32_t status);
int32_t ReturnZero();
// The shell's printer set-up dialog (service cell 355; cell 354 holds the
// shell's RequestPrint).
void OpenPrintDialog();
// True for a callback cell (78..100) that holds the empty routine the table
// starts with: it takes no arguments, so callers skip it rather than call it
// with theirs.
bool IsEmptyCallback(const void* cell);

// Script keywords served by a library. The keyword table's owner points
// gKplKeywordTable at its 27-byte records (gKplKeywordTableCount of them);
// handlers go to the extension table of the interpreter. Results: the opcode
// 0x400 + n; -1 no free placeholder (or no table), -2 byte 13 not 0, -3 the
// kind word at 14 not one of 0, 0x100, 0x101, 0x2100, -4 the name is taken.
extern uint8_t* gKplKeywordTable;
extern int32_t gKplKeywordTableCount;
int16_t RegisterKplFunction(const uint8_t* keyword, void (*handler)());
// 0, or -1 when no keyword has opcode 0x400 + (n & 0xFF).
int16_t UnregisterKplFunction(int32_t n);
