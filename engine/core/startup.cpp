/*
 * Starts and stops the engine's devices, keeps the in-world clock and ends the program on a fatal
 * error. A device start takes a unit from its class's list, fills gDeviceParamBlock, opens the
 * unit with operation 0 and, for most classes, follows with operation 1. Missing timing, keyboard
 * or pointer devices end the program through FatalError, while the other classes pass over units
 * that fail. gDeviceOpened records what was opened, and StopClass closes only that. The pointer
 * device needs the timing and display devices started before it, and must be stopped before the
 * timing device, which holds its timers.
 */
#include "engine/core/startup.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/pointer.h"
#include "engine/core/undo.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/shell_services.h"
#include "platform/paths.h"

// ---- globals --------------------------------------------------------------------------------

uint8_t* gDefaultWorldData;
uint8_t* gDefaultShapeData;
uint8_t* gDefaultPaletteData;
uint8_t* gDefaultConfigData;
int32_t gDefaultWorldLength;
int32_t gDefaultShapeLength;
int32_t gDefaultPaletteLength;
int32_t gDefaultConfigLength;
uint8_t* gDefaultEnvironment;

std::string gConfigFileName;
std::string gConfigSaveName;
std::string gWorldFilePath;
std::string gCompressedWorldName;
std::string gPathPreference;

int32_t gCpuInfo;
T_TIMINGSTATUS* gTimingDeviceStatus;
T_KEYBOARDSTATE* gKeyboardState;
T_MOUSESTATE* gMouseState;
T_POINTEROPEN* gPointerOpenRecord;
uint8_t* gProportionalDeviceHandlers[kDevicesPerClass];
int16_t gProportionalDeviceStatus[kDevicesPerClass][2];
uint8_t* gDeviceScratch;
int32_t gDeviceScratchSize;
int32_t gConfigStampResult;

T_NETWORKPARAMS gNetworkParams = {0, 0, 30000, 1500, nullptr, nullptr, 100, nullptr, nullptr, -1};

// These timer callbacks only set a bit, so the work is left to the code that reads
// gPendingFrameEvents; several firings before that read merge into one.
static void SetTimerFlag2() { gPendingFrameEvents |= 2; }
static void SetTimerFlag4() { gPendingFrameEvents |= 4; }
static void SetTimerFlag8() { gPendingFrameEvents |= 8; }
static void SetTimerFlag16() { gPendingFrameEvents |= 16; }

T_TIMERRECORD gTimerRecords[5] = {
    {1000, {0, 0}, AdvanceWorldClock},
    {0, {0, 0}, SetTimerFlag2},
    {0, {0, 0}, SetTimerFlag4},
    {0, {0, 0}, SetTimerFlag8},
    {0, {0, 0}, SetTimerFlag16},
};

// Counted from 1900, which DaysInMonth adds back; the month below runs from 0 to 11, while the day
// starts at 1.
uint16_t gClockYear;
uint8_t gClockMonth;
uint8_t gClockDay = 1;
uint8_t gClockHours;
uint8_t gClockMinutes;
uint8_t gClockSeconds;
// The part of a second not yet counted, in steps of 1/256; AdvanceWorldClock leaves it below 256.
uint32_t gClockFraction;

namespace {

constexpr const char* kFatalCaption = "Halvorcast";

// ---- exit routines ----
std::vector<T_EXITROUTINE> gExitRoutines;
// Set while the exit routines run, so that a nested RunExitRoutines call returns at once.
bool gExitRunning = false;
bool gFatalRunning = false;

// Texts that gMessageText points at.
std::string gNetworkText;
int32_t gLastWaitShown = -1;

T_DISPLAYREQUEST gModeRequest;

// Leaves through FatalError, which shows gMessageText, so callers need no return after it.
[[noreturn]] void FatalMsg(int n) {
    gMessageText = Msg(n);
    FatalError(-1);
}
void Free(uint8_t*& p) {
    if (p) FreeMemory(p);
    p = nullptr;
}

// The device's record in the device list and its data (record + DEVREC_DATA).
uint8_t* DeviceRecord(int cls, int dev) { return gDeviceSettings[cls][dev]; }
int16_t DeviceDataLength(int cls, int dev) {
    uint8_t* r = DeviceRecord(cls, dev);
    return r ? LoadI16(r, DEVREC_DATA_LENGTH) : 0;
}
uint8_t* DeviceData(int cls, int dev) { return DeviceRecord(cls, dev) ? DeviceRecord(cls, dev) + DEVREC_DATA : nullptr; }

// No active device in the class: device 0 becomes the only one.
void EnsureActiveDevice(int cls) {
    if (gActiveDeviceCounts[cls] > 0) return;
    gActiveDeviceUnits[cls][0] = 0;
    gActiveDeviceCounts[cls] = 1;
    gDeviceFlags[cls][0] |= DEVFLAG_ENABLED | DEVFLAG_RUNNING;
}

// Closes with operation 2, from the last active unit to the first. Units that are not open are
// skipped, and clearing gDeviceOpened makes a second stop do nothing.
void StopClass(int cls) {
    for (int i = gActiveDeviceCounts[cls] - 1; i >= 0; --i) {
        int d = gActiveDeviceUnits[cls][i];
        if (d < 0 || d >= kDevicesPerClass || !gDeviceOpened[cls][d]) continue;
        gCurrentDevice[cls] = int16_t(d);
        CallDeviceOp(cls, d, 2, nullptr);
        gDeviceOpened[cls][d] = false;
    }
}

}  // namespace

// Per-device records the open operations get.
T_DISPLAYPARAMS gDisplayParams[kDevicesPerClass];

// ---- exit ---------------------------------------------------------------------------------------

void RegisterExitRoutine(T_EXITROUTINE routine) {
    if (routine) gExitRoutines.push_back(routine);
}

void RunExitRoutines() {
    if (gExitRunning) return;
    gExitRunning = true;
    while (!gExitRoutines.empty()) {
        // Routines run in the reverse of their registration. Each is taken off the list before it
        // is called, so it runs once and may register another, which this loop then runs too.
        T_EXITROUTINE r = gExitRoutines.back();
        gExitRoutines.pop_back();
        r();
    }
    gExitRunning = false;
}

void FatalError(int32_t status) {
    // A fatal error raised while the first is being handled, for instance by an exit routine,
    // skips the message and the exit routines and goes straight to exit.
    if (!gFatalRunning) {
        gFatalRunning = true;
        const char* text = gMessageText ? gMessageText : "";
        ShowFatalMessage(kFatalCaption, text);
        RunExitRoutines();
    }
    std::exit(status);
}

// ---- the in-world clock --------------------------------------------------------------------------

int32_t DaysInMonth(int32_t yearSince1900, int32_t month) {
    static const int8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A month outside 0 to 11 counts 31 days. February follows the Gregorian rule: year 0 (1900)
    // gives 28 and year 100 (2000) gives 29.
    if (month < 0 || month > 11) return 31;
    if (month != 1) return kDays[month];
    int32_t y = 1900 + yearSince1900;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return leap ? 29 : 28;
}

void AdvanceWorldClock() {
    // gTimeScale is the speed in 1/256: 256 adds one second a call, and 0 counts as 256. With 384
    // and an empty fraction, the first call adds 1 second and keeps 128; the next reaches 512 and
    // adds 2.
    gClockFraction += gTimeScale ? gTimeScale : 256;
    uint32_t add = gClockFraction >> 8;
    gClockFraction &= 0xFF;
    uint32_t seconds = gClockSeconds + add;
    uint32_t minutes = gClockMinutes + seconds / 60;
    gClockSeconds = uint8_t(seconds % 60);
    uint32_t hours = gClockHours + minutes / 60;
    gClockMinutes = uint8_t(minutes % 60);
    uint32_t days = hours / 24;
    gClockHours = uint8_t(hours % 24);
    // Days are added singly because months differ in length; after 31 December the day reaches 32
    // and turns into 1 January of the next year.
    while (days--) {
        if (++gClockDay > DaysInMonth(gClockYear, gClockMonth)) {
            gClockDay = 1;
            if (++gClockMonth > 11) {
                gClockMonth = 0;
                if (gClockYear < 0xFFFF) ++gClockYear;  // held at the last year rather than wrapping
            }
        }
    }
}

void SetWorldClock(int32_t yearSince1900, int32_t month, int32_t day, int32_t hours, int32_t minutes,
                   int32_t seconds) {
    gClockYear = uint16_t(std::clamp(yearSince1900, 0, 0xFFFF));
    gClockMonth = uint8_t(std::clamp(month, 0, 11));
    // Needs the year and month already clamped and stored, as they set the last day: day 31 in
    // month 1 of year 100 becomes 29.
    gClockDay = uint8_t(std::clamp(day, 1, int(DaysInMonth(gClockYear, gClockMonth))));
    gClockHours = uint8_t(std::clamp(hours, 0, 23));
    gClockMinutes = uint8_t(std::clamp(minutes, 0, 59));
    gClockSeconds = uint8_t(std::clamp(seconds, 0, 59));
}

// ---- network callbacks -----------------------------------------------------------------------------

void ShowNetworkWait(int32_t value) {
    // A value of 0 stands for the configured waitTime. Only whole thousands count, so 2000
    // followed by 2999 gives 2 both times and the second call leaves the splash text alone.
    int32_t shown = (value ? value : int32_t(gNetworkParams.waitTime)) / 1000;
    if (shown == gLastWaitShown) return;
    gLastWaitShown = shown;
    gNetworkText = FormatChecked(Msg(MSG_NETWORK_WAIT), {shown});
    SetSplashText(gNetworkText.c_str());
}

void ShowNetworkMessage(int16_t a, int32_t b) {
    // The on-screen message ring belongs to the run loop; until it exists the
    // formatted text is kept as the last message.
    gNetworkText = FormatChecked(Msg(MSG_NETWORK_MESSAGE), {int(a), b});
}

// ---- CPU ----------------------------------------------------------------------------------------

void DetectCpu() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        // The family from EAX bits 8 to 11, plus 0x10 when EDX bit 23 reports MMX: family 6 with
        // MMX gives 0x16. Where CPUID leaf 1 cannot be read the value is 4.
        gCpuInfo = int32_t((a >> 8) & 0xF) + ((d & (1u << 23)) ? 0x10 : 0);
        return;
    }
#endif
    gCpuInfo = 4;
}

// ---- device starts --------------------------------------------------------------------------------

void QueryDevices(int cls) {
    for (int d = 0; d < kDevicesPerClass; ++d) {
        if (!gDeviceOpTables[cls][d]) continue;
        // Operation 0 with a null argument asks for the description; the start functions pass
        // gDeviceParamBlock to open the device instead.
        auto* desc = static_cast<uint8_t*>(CallDeviceOp(cls, d, 0, nullptr));
        gDeviceDescriptions[cls][d] = desc;
        if (!desc) continue;
        gDeviceTypes[cls][d] = desc[2];
        // The name and the setup text point into the description itself, so it must stay in place
        // as long as they are used.
        gDeviceNames[cls][d] = reinterpret_cast<const char*>(desc + kDeviceInfoName);
        gDeviceSetupDialogues[cls][d] = reinterpret_cast<const char*>(desc + kDeviceInfoSetup);
    }
}


void StartTimingDevice() {
    const int cls = DEVCLASS_TIMING;
    EnsureActiveDevice(cls);
    int d = gActiveDeviceUnits[cls][0];
    gCurrentTimingDevice = int16_t(d);
    if (d < 0 || d >= kDevicesPerClass || !gDeviceOpTables[cls][d]) FatalMsg(MSG_NO_TIMING_DEVICE);
    // The timing device gets its own device-list data (or none).
    gDeviceParamBlock.data = DeviceDataLength(cls, d) > 0 ? DeviceData(cls, d) : nullptr;
    auto* opened = static_cast<int32_t*>(CallDeviceOp(cls, d, 0, &gDeviceParamBlock));
    // A null result or a non-zero first word means that the open failed. FatalMsg does not return,
    // so the lines below can rely on an opened device.
    if (!opened || LoadI32(opened, 0) != 0) FatalMsg(MSG_NO_TIMING_DEVICE);
    gDeviceOpened[cls][d] = true;
    gTimingDeviceStatus = static_cast<T_TIMINGSTATUS*>(CallDeviceOp(cls, d, 1, nullptr));
}

void StopTimingDevice() {
    // The world clock's record is taken off first, while the device is still open;
    // StopPointerDevice uses the same operation 4 for its timers.
    CallDeviceOp(DEVCLASS_TIMING, gCurrentTimingDevice, 4, &gTimerRecords[0]);
    StopClass(DEVCLASS_TIMING);
}

void StartKeyboardDevice() {
    const int cls = DEVCLASS_KEYBOARD;
    EnsureActiveDevice(cls);
    int d = gActiveDeviceUnits[cls][0];
    gCurrentKeyboardDevice = int16_t(d);
    if (d < 0 || d >= kDevicesPerClass || !gDeviceOpTables[cls][d]) FatalMsg(MSG_NO_KEYBOARD_DEVICE);
    gDeviceParamBlock.data = DeviceDataLength(cls, d) > 0 ? DeviceData(cls, d) : nullptr;
    auto* state = static_cast<T_KEYBOARDSTATE*>(CallDeviceOp(cls, d, 0, &gDeviceParamBlock));
    if (!state || state->status != 0) FatalMsg(MSG_NO_KEYBOARD_DEVICE);
    gDeviceOpened[cls][d] = true;
    gKeyboardState = state;
    // gKeyboardDeviceRecord points at the payload, so its entry starts kConfigEntryHead bytes
    // earlier and the entry's length includes that head. An entry with no payload copies nothing,
    // and a long one is cut to kKeyboardRecordSize.
    if (gKeyboardDeviceRecord) {
        // The payload's own length bounds the copy.
        int32_t len = ConfigEntryLength(gKeyboardDeviceRecord - kConfigEntryHead) - kConfigEntryHead;
        std::memcpy(state->data, gKeyboardDeviceRecord, size_t(std::clamp(len, 0, kKeyboardRecordSize)));
    }
    T_KEYBOARDCONFIG config = {gKeyboardConfig[0], gKeyboardConfig[1]};
    CallDeviceOp(cls, d, 1, &config);
}

void StopKeyboardDevice() { StopClass(DEVCLASS_KEYBOARD); }

int32_t StartDisplayDevices() {
    const int cls = DEVCLASS_DISPLAY;
    EnsureActiveDevice(cls);
    int opened = 0;
    for (int i = gDisplayDeviceCount - 1; i >= 0; --i) {
        int d = gDisplayDeviceList[i];
        if (d < 0 || d >= kDevicesPerClass) continue;
        gCurrentDisplayDevice = int16_t(d);
        // The record is global, so its address stays valid after this function returns. Its
        // pathPreference points into gPathPreference, and assigning a new text to that string can
        // invalidate the pointer.
        T_DISPLAYPARAMS& p = gDisplayParams[d];
        p = {};
        p.zero = 0;
        p.paletteSize = 256;
        p.paletteRgb = gPaletteRgb;
        p.colourInfo = gPaletteColourInfo;
        p.deviceWord = DeviceDataLength(cls, d) > 5 ? LoadI16(DeviceRecord(cls, d), 9) : int16_t(-1);
        p.options = (gKeepSoundsOnPaletteChange ? 1u : 0u) | (gBackgroundPalette ? 2u : 0u);
        p.fontRecords = gFontBlock ? gFontBlock + 256 : nullptr;
        p.reallocMemory = ReallocMemory;
        p.drawListCapacity = gDrawListCapacity;
        p.pathPreference = gPathPreference.c_str();
        p.three = 3;
        p.viewWindow = gViewWnd;
        gDeviceParamBlock.data = &p;
        auto* status = gDeviceOpTables[cls][d]
                           ? static_cast<int16_t*>(CallDeviceOp(cls, d, 0, &gDeviceParamBlock))
                           : nullptr;
        // A device that fails to open loses its running flag and is passed over; the function
        // returns 0 only when none opens.
        if (!status || *status != 0) {
            gDeviceFlags[cls][d] &= uint8_t(~DEVFLAG_RUNNING);
            continue;
        }
        gDeviceOpened[cls][d] = true;
        gModeRequest = {};
        gModeRequest.pointSize = int16_t(gDrawListPointSize);
        gModeRequest.code = 0;
        gModeRequest.mode = gConfigDisplayMode;
        gDisplayMode = gConfigDisplayMode;
        gModeRequest.data = DeviceData(cls, d);
        auto* screen = static_cast<T_SCREENDESC*>(CallDeviceOp(cls, d, 1, &gModeRequest));
        gScreenTable[d] = screen;
        if (screen) {
            gScreenWidth[d] = screen->width;
            gScreenHeight[d] = screen->height;
        }
        ++opened;
    }
    if (!opened) {
        gDisplayDeviceCount = 0;
        std::memset(gDisplayDeviceList, 0, sizeof gDisplayDeviceList);
        return 0;
    }
    gCurrentDisplayDevice = gDisplayDeviceList[0];
    return 1;
}

void StopDisplayDevices() {
    StopClass(DEVCLASS_DISPLAY);
    for (int d = 0; d < kDevicesPerClass; ++d) {
        // gPointerRecord can point into one of these tables, so pointer code must not use it again
        // until StartPointerDevice has set it anew.
        Free(gWindowSystemImageTables[d]);
        Free(gWindowImageTables[d]);
        gScreenTable[d] = nullptr;
    }
}

void StartProportionalDevices() {
    const int cls = DEVCLASS_PROPORTIONAL;
    // The menu the function bar and the menu function codes read.
    std::snprintf(gCurrentMenuName, sizeof gCurrentMenuName, "%s", "PROP_MENU0");
    if (gViewTypeTable) std::memcpy(gPropParamRecord, gViewTypeTable, kPropParamSize);
    int16_t earlierCount = -1;  // response bytes the last opened device took
    bool named = false;
    for (int i = 0; i < gActiveDeviceCounts[cls]; ++i) {
        int d = gActiveDeviceUnits[cls][i];
        if (d < 0 || d >= kDevicesPerClass) continue;
        gCurrentProportionalDevice = int16_t(d);
        int16_t len = DeviceDataLength(cls, d);
        // The device's own data starts at offset 80 and is cut where the record ends.
        if (len > 0) std::memcpy(gPropParamRecord + 80, DeviceData(cls, d), size_t(std::min(int(len), kPropParamSize - 80)));
        if (earlierCount >= 0) {
            // The 46 response bytes at offset 34 move down past those the earlier device took.
            // With words[0] at 3 it took 7: offsets 41 to 79 move to 34 to 72, and 73 to 79 become
            // 0.
            int n = std::clamp(int(earlierCount), 0, 46);
            std::memmove(gPropParamRecord + 34, gPropParamRecord + 34 + n, size_t(46 - n));
            std::memset(gPropParamRecord + 34 + 46 - n, 0, size_t(n));
        }
        if (!gViewTypeTable || !gDeviceOpTables[cls][d]) continue;
        gDeviceParamBlock.data = gPropParamRecord;
        auto* status = static_cast<int16_t*>(CallDeviceOp(cls, d, 0, &gDeviceParamBlock));
        if (!status || *status != 0) continue;
        gDeviceOpened[cls][d] = true;
        auto* words = static_cast<int16_t*>(CallDeviceOp(cls, d, 1, nullptr));
        if (words) {
            gProportionalDeviceStatus[d][0] = words[0];
            gProportionalDeviceStatus[d][1] = words[1];
            earlierCount = int16_t(2 * words[0] + 1);
        } else {
            earlierCount = 1;
        }
        // Index 9 is the digit of PROP_MENU0. The first opened device whose type is not 6 sets it
        // from byte 2 of its status, so 3 gives PROP_MENU3.
        if (!named && gDeviceTypes[cls][d] != 6) {
            named = true;
            gCurrentMenuName[9] = char('0' + reinterpret_cast<uint8_t*>(status)[2]);
        }
    }
}

void StopProportionalDevices() { StopClass(DEVCLASS_PROPORTIONAL); }

void StartPointerDevice() {
    const int cls = DEVCLASS_POINTING;
    EnsureActiveDevice(cls);
    int d = gActiveDeviceUnits[cls][0];
    gCurrentPointerDevice = int16_t(d);
    if (d < 0 || d >= kDevicesPerClass || !gDeviceOpTables[cls][d]) FatalMsg(MSG_NO_POINTER_DEVICE);
    gDeviceParamBlock.data = DeviceDataLength(cls, d) > 0 ? DeviceData(cls, d) : nullptr;
    gPointerOpenRecord = static_cast<T_POINTEROPEN*>(CallDeviceOp(cls, d, 0, &gDeviceParamBlock));
    gDeviceOpened[cls][d] = true;
    gPointerImage = -1;
    gDefaultPointerImage = -1;
    int disp = gCurrentDisplayDevice;
    // Record 0 of the display's table carries the starting position, the middle of the screen: 640
    // by 480 gives 320, 240. SetPointerImage passes the position on to the image chosen next.
    gPointerRecord = (disp >= 0 && disp < kDevicesPerClass) ? gWindowSystemImageTables[disp] : nullptr;
    if (gPointerRecord) {
        StoreI16(gPointerRecord, IMAGEREC_X, int16_t(gScreenWidth[disp] / 2));
        StoreI16(gPointerRecord, IMAGEREC_Y, int16_t(gScreenHeight[disp] / 2));
    }
    ComputeScreenLayout();
    // Operation 3 enters the pointer device's timers on the timing device; empty slots are
    // skipped.
    if (gPointerOpenRecord)
        for (T_TIMERRECORD* t : gPointerOpenRecord->timers)
            if (t) CallDeviceOp(DEVCLASS_TIMING, gCurrentTimingDevice, 3, t);
}

void StopPointerDevice() {
    if (gPointerOpenRecord)
        for (T_TIMERRECORD* t : gPointerOpenRecord->timers)
            if (t) CallDeviceOp(DEVCLASS_TIMING, gCurrentTimingDevice, 4, t);
    StopClass(DEVCLASS_POINTING);
    gPointerOpenRecord = nullptr;
}

void StartSoundDevices() {
    const int cls = DEVCLASS_SOUND;
    // With a device list, each listed unit that has operations is tried. Without one, only the
    // first unit with an operation table is tried, and gSoundDeviceCount stays 0 if it fails to
    // open.
    if (gDeviceList) {
        for (int i = 0; i < gSoundDeviceCount; ++i) {
            int d = gSoundDeviceList[i];
            if (d < 0 || d >= kDevicesPerClass || !gDeviceOpTables[cls][d]) continue;
            gCurrentSoundDevice = int16_t(d);
            gDeviceParamBlock.data = DeviceDataLength(cls, d) > 0 ? DeviceData(cls, d) : nullptr;
            auto* status = static_cast<int16_t*>(CallDeviceOp(cls, d, 0, &gDeviceParamBlock));
            if (!status || *status != 0) continue;
            gDeviceOpened[cls][d] = true;
            CallDeviceOp(cls, d, 1, gSoundBlock);
        }
        return;
    }
    QueryDevices(cls);
    gSoundDeviceCount = 0;
    for (int d = 0; d < kDevicesPerClass; ++d) {
        if (!gDeviceOpTables[cls][d]) continue;
        gCurrentSoundDevice = int16_t(d);
        gDeviceParamBlock.data = nullptr;  // the default sound record
        auto* status = static_cast<int16_t*>(CallDeviceOp(cls, d, 0, &gDeviceParamBlock));
        if (status && *status == 0) {
            gDeviceOpened[cls][d] = true;
            CallDeviceOp(cls, d, 1, gSoundBlock);
            gSoundDeviceList[0] = int16_t(d);
            gSoundDeviceCount = 1;
            gDeviceFlags[cls][d] |= DEVFLAG_ENABLED | DEVFLAG_RUNNING;
        }
        break;
    }
}

void StopSoundDevices() { StopClass(DEVCLASS_SOUND); }

void StartSerialDevices() {
    const int cls = DEVCLASS_SERIAL;
    for (int i = 0; i < gActiveDeviceCounts[cls]; ++i) {
        int d = gActiveDeviceUnits[cls][i];
        if (d < 0 || d >= kDevicesPerClass || !gDeviceOpTables[cls][d]) continue;
        gCurrentDevice[cls] = int16_t(d);
        gDeviceParamBlock.data = DeviceDataLength(cls, d) > 0 ? DeviceData(cls, d) : nullptr;
        auto* status = static_cast<int8_t*>(CallDeviceOp(cls, d, 0, &gDeviceParamBlock));
        if (!status || *status != 0) continue;
        gDeviceOpened[cls][d] = true;
        // Serial devices get the C library's realloc, so memory they obtain through it belongs to
        // the C heap; display devices get ReallocMemory instead.
        CallDeviceOp(cls, d, 1, reinterpret_cast<void*>(&std::realloc));
    }
}

void StopSerialDevices() { StopClass(DEVCLASS_SERIAL); }
