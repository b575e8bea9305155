/*
 * Opens and closes the engine's devices class by class through CallDeviceOp: operation 0 with a
 * parameter block opens a device, operation 1 follows with setup, and operation 2 closes it. Each
 * start function points the shared gDeviceParamBlock at its own data just before opening, and
 * records success in gDeviceOpened, which the stop functions rely on. A missing timing or keyboard
 * device ends the program, while a display, sound, proportional or serial device that fails to
 * open is passed over. The pointer start needs the timing and display devices already running,
 * because it hands timers to the first and reads screen sizes from the second.
 */
#include "engine/start/device_start.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/pointer.h"
#include "engine/core/undo.h"
#include "engine/core/views.h"
#include "engine/core/world_clock.h"
#include "engine/core/world_db.h"
#include "engine/core_upcalls.h"
#include "engine/shell_services.h"

namespace {

// Has static storage, so the address passed to a display device stays valid after
// StartDisplayDevices returns; each display opened overwrites the contents.
T_DISPLAYREQUEST gModeRequest;

// Callers use the device index and pointers right after their checks without an else branch, which
// is sound only because this never returns.
[[noreturn]] void FatalMsg(int message) {
    gMessageText = Msg(message);
    FatalError(-1);
}
// Takes the pointer by reference and nulls it, so a second stop finds nothing to free.
void Free(uint8_t*& p) {
    if (p) FreeMemory(p);
    p = nullptr;
}

// The device's record in the device list and its data (record + DEVREC_DATA).
uint8_t* DeviceRecord(int cls, int dev) { return gDeviceSettings[cls][dev]; }
// A device without a record counts as having zero bytes of data, so callers test only the length
// before using DeviceData.
int16_t DeviceDataLength(int cls, int dev) {
    uint8_t* r = DeviceRecord(cls, dev);
    return r ? LoadI16(r, DEVREC_DATA_LENGTH) : 0;
}
uint8_t* DeviceData(int cls, int dev) { return DeviceRecord(cls, dev) ? DeviceRecord(cls, dev) + DEVREC_DATA : nullptr; }

// No active device in the class: device 0 becomes the only one.
void EnsureActiveDevice(int cls) {
    // The start functions that read entry 0 of the unit list call this first, so that entry is
    // always set.
    if (gActiveDeviceCounts[cls] > 0) return;
    gActiveDeviceUnits[cls][0] = 0;
    gActiveDeviceCounts[cls] = 1;
    gDeviceFlags[cls][0] |= DEVFLAG_ENABLED | DEVFLAG_RUNNING;
}

void StopClass(int cls) {
    // Closes in reverse list order. The gDeviceOpened test skips devices whose open failed and
    // makes a repeated stop harmless.
    for (int i = gActiveDeviceCounts[cls] - 1; i >= 0; --i) {
        int d = gActiveDeviceUnits[cls][i];
        if (d < 0 || d >= kDevicesPerClass || !gDeviceOpened[cls][d]) continue;
        gCurrentDevice[cls] = int16_t(d);
        CallDeviceOp(cls, d, 2, nullptr);
        gDeviceOpened[cls][d] = false;
    }
}

}  // namespace

// ---- device starts --------------------------------------------------------------------------------

void QueryDevices(int cls) {
    for (int d = 0; d < kDevicesPerClass; ++d) {
        if (!gDeviceOpTables[cls][d]) continue;
        // With a null parameter, operation 0 returns a description block instead of being given
        // data to open with. The name and setup pointers stored below point into that block rather
        // than copying it. When no block comes back, the type, name and setup entries keep their
        // earlier values.
        auto* desc = static_cast<uint8_t*>(CallDeviceOp(cls, d, 0, nullptr));
        gDeviceDescriptions[cls][d] = desc;
        if (!desc) continue;
        gDeviceTypes[cls][d] = desc[2];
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
    // Success is a non-null result whose first 32-bit value is 0. The width of this status differs
    // by class: displays and sound use 16 bits, serial devices 8.
    auto* opened = static_cast<int32_t*>(CallDeviceOp(cls, d, 0, &gDeviceParamBlock));
    if (!opened || LoadI32(opened, 0) != 0) FatalMsg(MSG_NO_TIMING_DEVICE);
    gDeviceOpened[cls][d] = true;
    // The device's own status record is kept by pointer, so readers see its current contents
    // without asking again.
    gTimingDeviceStatus = static_cast<T_TIMINGSTATUS*>(CallDeviceOp(cls, d, 1, nullptr));
}

void StopTimingDevice() {
    // The timer record is handed back while the device is still open; after StopClass there would
    // be no open device to take the call.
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
    // gKeyboardDeviceRecord points just past the entry head, so stepping back by kConfigEntryHead
    // reaches the entry, whose length includes that head. A negative result is clamped to 0 and
    // copies nothing, and a long payload is cut at kKeyboardRecordSize so it can't overrun the
    // state's data.
    if (gKeyboardDeviceRecord) {
        // The payload's own length bounds the copy.
        int32_t len = ConfigEntryLength(gKeyboardDeviceRecord - kConfigEntryHead) - kConfigEntryHead;
        std::memcpy(state->data, gKeyboardDeviceRecord, size_t(std::clamp(len, 0, kKeyboardRecordSize)));
    }
    // This is a local, so the address is good only during the call below.
    T_KEYBOARDCONFIG config = {gKeyboardConfig[0], gKeyboardConfig[1]};
    CallDeviceOp(cls, d, 1, &config);
}

void StopKeyboardDevice() { StopClass(DEVCLASS_KEYBOARD); }

int32_t StartDisplayDevices() {
    const int cls = DEVCLASS_DISPLAY;
    EnsureActiveDevice(cls);
    int opened = 0;
    // Runs from the last listed display to the first; gCurrentDisplayDevice changes on the way and
    // is set to the first entry after the loop.
    for (int i = gDisplayDeviceCount - 1; i >= 0; --i) {
        int d = gDisplayDeviceList[i];
        if (d < 0 || d >= kDevicesPerClass) continue;
        gCurrentDisplayDevice = int16_t(d);
        // The parameters live in a global slot per device, so a pointer to them outlasts this
        // function and one display's values don't overwrite another's.
        T_DISPLAYPARAMS& p = gDisplayParams[d];
        p = {};
        p.zero = 0;
        p.paletteSize = 256;
        p.paletteRgb = gPaletteRgb;
        p.colourInfo = gPaletteColourInfo;
        // The word is read only when the record holds at least 6 data bytes; otherwise -1 is
        // passed.
        p.deviceWord = DeviceDataLength(cls, d) > 5 ? LoadI16(DeviceRecord(cls, d), DEVREC_DISPLAY_WORD) : int16_t(-1);
        // Bit 0 carries the sound setting and bit 1 the palette setting, so both together give 3.
        p.options = (gKeepSoundsOnPaletteChange ? 1u : 0u) | (gBackgroundPalette ? 2u : 0u);
        p.fontRecords = gFontBlock ? gFontBlock + kChunkHeaderSize : nullptr;
        p.reallocMemory = ReallocMemory;
        p.drawListCapacity = gDrawListCapacity;
        // Borrowed from the string: changing gPathPreference later can leave this pointer stale.
        p.pathPreference = gPathPreference.c_str();
        p.three = 3;
        p.viewWindow = gViewWnd;
        gDeviceParamBlock.data = &p;
        auto* status = gDeviceOpTables[cls][d]
                           ? static_cast<int16_t*>(CallDeviceOp(cls, d, 0, &gDeviceParamBlock))
                           : nullptr;
        // A display without a driver, or whose open fails, loses its running flag and the loop
        // goes on; the start fails only if none opens.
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
        // Null here still counts as opened, but the stored width and height then keep their
        // previous values.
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
    // No display is active any more: nothing hands images or frames to one.
    gDisplayDeviceCount = 0;
    std::memset(gDisplayDeviceList, 0, sizeof gDisplayDeviceList);
    // The image tables are freed here, whereas the screen descriptions came from the devices and
    // are only forgotten.
    for (int d = 0; d < kDevicesPerClass; ++d) {
        Free(gWindowSystemImageTables[d]);
        Free(gWindowImageTables[d]);
        gScreenTable[d] = nullptr;
    }
}

void StartProportionalDevices() {
    const int cls = DEVCLASS_PROPORTIONAL;
    // The menu the function bar and the menu function codes read.
    std::snprintf(gCurrentMenuName, sizeof gCurrentMenuName, "%s", "PROP_MENU0");
    // The record starts as a copy of the view type table. Without that table the loop below opens
    // no device.
    if (gViewTypeTable) std::memcpy(gPropParamRecord, gViewTypeTable, kPropParamSize);
    int16_t earlierCount = -1;  // response bytes the last opened device took
    bool named = false;
    for (int i = 0; i < gActiveDeviceCounts[cls]; ++i) {
        int d = gActiveDeviceUnits[cls][i];
        if (d < 0 || d >= kDevicesPerClass) continue;
        gCurrentProportionalDevice = int16_t(d);
        int16_t len = DeviceDataLength(cls, d);
        // Device data goes in from byte 80, cut to the space left in the record.
        if (len > 0) std::memcpy(gPropParamRecord + 80, DeviceData(cls, d), size_t(std::min(int(len), kPropParamSize - 80)));
        // Bytes 34 to 79 form a 46-byte window that is shifted left past what the earlier device
        // took. If that was 5 bytes, bytes 39 to 79 move down to 34 and bytes 75 to 79 become
        // zero. The clamp keeps 46 - n from going negative, which would turn into a huge size.
        if (earlierCount >= 0) {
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
            // Two bytes per unit of the first word plus one: a value of 2 gives 5. A device that
            // returns no words counts as 1, the same as a value of 0.
            earlierCount = int16_t(2 * words[0] + 1);
        } else {
            earlierCount = 1;
        }
        // Only the first opened device whose type isn't 6 picks the menu. Index 9 is the final
        // digit of the name, so a status byte of 3 turns PROP_MENU0 into PROP_MENU3.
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
    // The new pointer is hidden (start-up shows it) and has no image yet.
    gPointerVisible = -1;
    gPointerImage = -1;
    gDefaultPointerImage = -1;
    int disp = gCurrentDisplayDevice;
    // Points into an image table that StopDisplayDevices frees, so it is usable only until then.
    gPointerRecord = (disp >= 0 && disp < kDevicesPerClass) ? gWindowSystemImageTables[disp] : nullptr;
    if (gPointerRecord) {
        // Starts the pointer at the screen centre: 640 by 480 gives 320, 240.
        StoreI16(gPointerRecord, IMAGEREC_X, int16_t(gScreenWidth[disp] / 2));
        StoreI16(gPointerRecord, IMAGEREC_Y, int16_t(gScreenHeight[disp] / 2));
    }
    ComputeScreenLayout();
    // Operation 3 passes the pointer's timers to the timing device, and StopPointerDevice gives
    // the same records to operation 4.
    if (gPointerOpenRecord)
        for (T_TIMERRECORD* t : gPointerOpenRecord->timers)
            if (t) CallDeviceOp(DEVCLASS_TIMING, gCurrentTimingDevice, 3, t);
}

void StopPointerDevice() {
    // Must run before the pointer device closes, since the timers are reached through its open
    // record, and while the timing device is still open.
    if (gPointerOpenRecord)
        for (T_TIMERRECORD* t : gPointerOpenRecord->timers)
            if (t) CallDeviceOp(DEVCLASS_TIMING, gCurrentTimingDevice, 4, t);
    StopClass(DEVCLASS_POINTING);
    gPointerOpenRecord = nullptr;
}

void StartSoundDevices() {
    const int cls = DEVCLASS_SOUND;
    // With a device list, only the listed devices are tried, and there is no fallback if none of
    // them opens.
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
        // Stops after the first slot that has a driver, whether or not it opened. With drivers in
        // slots 2 and 5, slot 5 isn't tried, and a failure in slot 2 leaves the count at 0.
        break;
    }
}

void StopSoundDevices() { StopClass(DEVCLASS_SOUND); }

void StartSerialDevices() {
    const int cls = DEVCLASS_SERIAL;
    // An empty list is valid here: no default device is chosen, and nothing is opened.
    for (int i = 0; i < gActiveDeviceCounts[cls]; ++i) {
        int d = gActiveDeviceUnits[cls][i];
        if (d < 0 || d >= kDevicesPerClass || !gDeviceOpTables[cls][d]) continue;
        gCurrentDevice[cls] = int16_t(d);
        gDeviceParamBlock.data = DeviceDataLength(cls, d) > 0 ? DeviceData(cls, d) : nullptr;
        auto* status = static_cast<int8_t*>(CallDeviceOp(cls, d, 0, &gDeviceParamBlock));
        if (!status || *status != 0) continue;
        gDeviceOpened[cls][d] = true;
        // The driver receives the C library's realloc itself, so memory obtained through it
        // belongs to the C heap.
        CallDeviceOp(cls, d, 1, reinterpret_cast<void*>(&std::realloc));
    }
}

void StopSerialDevices() { StopClass(DEVCLASS_SERIAL); }

// Handles just these two classes and ignores other values. Stopping first closes the open devices
// before the start opens them again.
void RestartDevices(int32_t cls) {
    if (cls == DEVCLASS_PROPORTIONAL) {
        StopProportionalDevices();
        StartProportionalDevices();
    } else if (cls == DEVCLASS_SOUND) {
        StopSoundDevices();
        StartSoundDevices();
    }
}
