#include "engine/core/startup.h"

#include "engine/kpl/kpl_scheduler.h"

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
#include "engine/core/engine_state.h"
#include "engine/core/message_table.h"
#include "engine/core/pointer.h"
#include "engine/core/undo.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/run/display.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/whole_file.h"
#include "engine/storage/world_open.h"
#include "engine/storage/world_stamp.h"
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
uint8_t* gDefaultCnfgRecord36;

std::string gConfigFileName;
std::string gConfigSaveName;
std::string gWorldFilePath;
std::string gCompressedWorldName;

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

uint16_t gClockYear;
uint8_t gClockMonth;
uint8_t gClockDay = 1;
uint8_t gClockHours;
uint8_t gClockMinutes;
uint8_t gClockSeconds;
uint32_t gClockFraction;

namespace {

constexpr const char* kFatalCaption = "Halvorcast";
constexpr int kPathPreferenceSize = 128;

// ---- exit routines ----
std::vector<T_EXITROUTINE> gExitRoutines;
bool gExitRunning = false;
bool gFatalRunning = false;

// Texts that gMessageText points at.
std::string gFatalText;
std::string gPathPreference;
std::string gNetworkText;
int32_t gLastWaitShown = -1;

T_DISPLAYREQUEST gModeRequest;
int16_t gHeldSoundCount;

[[noreturn]] void Fatal(const char* text) {
    gFatalText = text ? text : "";
    gMessageText = gFatalText.c_str();
    FatalError(-1);
}
[[noreturn]] void FatalMsg(int n) {
    gMessageText = Msg(n);
    FatalError(-1);
}
// A failed chunk call: its report text when it left one, else gMessageText.
[[noreturn]] void FatalChunk() {
    if (!gFileErrorText.empty()) Fatal(gFileErrorText.c_str());
    FatalError(-1);
}

uint8_t* Alloc(int32_t size) { return size > 0 ? static_cast<uint8_t*>(AllocMemory(size)) : nullptr; }
void Free(uint8_t*& p) {
    if (p) FreeMemory(p);
    p = nullptr;
}

bool EndsWithSeparator(const std::string& s) { return !s.empty() && IsPathSeparator(s.back()); }

std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The name part of a path has an extension.
bool HasExtension(const std::string& p) {
    size_t slash = p.find_last_of("\\/:");
    size_t dot = p.rfind('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

std::string FolderOf(const std::string& p) {
    size_t slash = p.find_last_of("\\/:");
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

// A file search: the path itself, a container member, or (for a name without
// an extension) the name with ".CFG" or ".KMX".
bool PathMatchesFile(const std::string& p) {
    char out[1024];
    if (LocateFileShort(p.c_str(), out, sizeof out)) return true;
    if (!HasExtension(p))
        for (const char* ext : {".CFG", ".KMX"})
            if (LocateFileShort((p + ext).c_str(), out, sizeof out)) return true;
    return false;
}

std::string ShortForm(const std::string& p) {
    char out[1024];
    return LocateFileShort(p.c_str(), out, sizeof out) ? std::string(out) : p;
}

// The device's record in the device list and its data (record + 5).
uint8_t* DeviceRecord(int cls, int dev) { return gDeviceSettings[cls][dev]; }
int16_t DeviceDataLength(int cls, int dev) {
    uint8_t* r = DeviceRecord(cls, dev);
    return r ? LoadI16(r, 3) : 0;
}
uint8_t* DeviceData(int cls, int dev) { return DeviceRecord(cls, dev) ? DeviceRecord(cls, dev) + 5 : nullptr; }

// No active device in the class: device 0 becomes the only one.
void EnsureActiveDevice(int cls) {
    if (gActiveDeviceCounts[cls] > 0) return;
    gActiveDeviceUnits[cls][0] = 0;
    gActiveDeviceCounts[cls] = 1;
    gDeviceFlags[cls][0] |= DEVFLAG_ENABLED | DEVFLAG_RUNNING;
}

void StopClass(int cls) {
    for (int i = gActiveDeviceCounts[cls] - 1; i >= 0; --i) {
        int d = gActiveDeviceUnits[cls][i];
        if (d < 0 || d >= kDevicesPerClass || !gDeviceOpened[cls][d]) continue;
        gCurrentDevice[cls] = int16_t(d);
        CallDeviceOp(cls, d, 2, nullptr);
        gDeviceOpened[cls][d] = false;
    }
}

void QueryDevices(int cls) {
    for (int d = 0; d < kDevicesPerClass; ++d) {
        if (!gDeviceOpTables[cls][d]) continue;
        auto* desc = static_cast<uint8_t*>(CallDeviceOp(cls, d, 0, nullptr));
        gDeviceDescriptions[cls][d] = desc;
        if (!desc) continue;
        gDeviceTypes[cls][d] = desc[2];
        gDeviceNames[cls][d] = reinterpret_cast<const char*>(desc + kDeviceInfoName);
        gDeviceSetupDialogues[cls][d] = reinterpret_cast<const char*>(desc + kDeviceInfoSetup);
    }
}

void NetworkClose() { CallDeviceOp(DEVCLASS_NETWORK, gCurrentNetworkDevice, 2, nullptr); }

// Entries of one configuration block (all, in order).
template <typename F>
void ForEachEntry(uint8_t* block, int32_t used, F f) {
    if (!block) return;
    for (uint8_t* e = ConfigFirstEntry(block, used); e; e = ConfigNextEntry(block, used, e)) f(e);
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
        T_EXITROUTINE r = gExitRoutines.back();
        gExitRoutines.pop_back();
        r();
    }
    gExitRunning = false;
}

void FatalError(int32_t status) {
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
    if (month < 0 || month > 11) return 31;
    if (month != 1) return kDays[month];
    int32_t y = 1900 + yearSince1900;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return leap ? 29 : 28;
}

void AdvanceWorldClock() {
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
    gClockDay = uint8_t(std::clamp(day, 1, int(DaysInMonth(gClockYear, gClockMonth))));
    gClockHours = uint8_t(std::clamp(hours, 0, 23));
    gClockMinutes = uint8_t(std::clamp(minutes, 0, 59));
    gClockSeconds = uint8_t(std::clamp(seconds, 0, 59));
}

// ---- network callbacks -----------------------------------------------------------------------------

void ShowNetworkWait(int32_t value) {
    int32_t shown = (value ? value : int32_t(gNetworkParams.waitTime)) / 1000;
    if (shown == gLastWaitShown) return;
    gLastWaitShown = shown;
    gNetworkText = FormatChecked(Msg(198), {shown});
    SetSplashText(gNetworkText.c_str());
}

void ShowNetworkMessage(int16_t a, int32_t b) {
    // The on-screen message ring belongs to the run loop; until it exists the
    // formatted text is kept as the last message.
    gNetworkText = FormatChecked(Msg(209), {int(a), b});
}

// ---- CPU ----------------------------------------------------------------------------------------

void DetectCpu() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        gCpuInfo = int32_t((a >> 8) & 0xF) + ((d & (1u << 23)) ? 0x10 : 0);
        return;
    }
#endif
    gCpuInfo = 4;
}

// ---- device starts --------------------------------------------------------------------------------

void StartTimingDevice() {
    const int cls = DEVCLASS_TIMING;
    EnsureActiveDevice(cls);
    int d = gActiveDeviceUnits[cls][0];
    gCurrentTimingDevice = int16_t(d);
    if (d < 0 || d >= kDevicesPerClass || !gDeviceOpTables[cls][d]) FatalMsg(161);
    // The timing device gets its own device-list data (or none).
    gDeviceParamBlock.data = DeviceDataLength(cls, d) > 0 ? DeviceData(cls, d) : nullptr;
    auto* opened = static_cast<int32_t*>(CallDeviceOp(cls, d, 0, &gDeviceParamBlock));
    if (!opened || LoadI32(opened, 0) != 0) FatalMsg(161);
    gDeviceOpened[cls][d] = true;
    gTimingDeviceStatus = static_cast<T_TIMINGSTATUS*>(CallDeviceOp(cls, d, 1, nullptr));
}

void StopTimingDevice() {
    CallDeviceOp(DEVCLASS_TIMING, gCurrentTimingDevice, 4, &gTimerRecords[0]);
    StopClass(DEVCLASS_TIMING);
}

void StartKeyboardDevice() {
    const int cls = DEVCLASS_KEYBOARD;
    EnsureActiveDevice(cls);
    int d = gActiveDeviceUnits[cls][0];
    gCurrentClass0Device = int16_t(d);
    if (d < 0 || d >= kDevicesPerClass || !gDeviceOpTables[cls][d]) FatalMsg(170);
    gDeviceParamBlock.data = DeviceDataLength(cls, d) > 0 ? DeviceData(cls, d) : nullptr;
    auto* state = static_cast<T_KEYBOARDSTATE*>(CallDeviceOp(cls, d, 0, &gDeviceParamBlock));
    if (!state || state->status != 0) FatalMsg(170);
    gDeviceOpened[cls][d] = true;
    gKeyboardState = state;
    if (gCnfgRecord31) {
        // The payload's own length bounds the copy.
        int32_t len = LoadI16(gCnfgRecord31 - 4, 2) - 4;
        std::memcpy(state->data, gCnfgRecord31, size_t(std::clamp(len, 0, kKeyboardRecordSize)));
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
        Free(gWindowSystemImageTables[d]);
        Free(gWindowImageTables[d]);
        gScreenTable[d] = nullptr;
    }
}

void StartProportionalDevices() {
    const int cls = DEVCLASS_PROPORTIONAL;
    std::snprintf(gPropMenuName, sizeof gPropMenuName, "%s", "PROP_MENU0");
    if (gViewTypeTable) std::memcpy(gPropParamRecord, gViewTypeTable, kPropParamSize);
    int16_t earlierCount = -1;  // response bytes the last opened device took
    bool named = false;
    for (int i = 0; i < gActiveDeviceCounts[cls]; ++i) {
        int d = gActiveDeviceUnits[cls][i];
        if (d < 0 || d >= kDevicesPerClass) continue;
        gCurrentProportionalDevice = int16_t(d);
        int16_t len = DeviceDataLength(cls, d);
        if (len > 0) std::memcpy(gPropParamRecord + 80, DeviceData(cls, d), size_t(std::min(int(len), kPropParamSize - 80)));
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
            earlierCount = int16_t(2 * words[0] + 1);
        } else {
            earlierCount = 1;
        }
        if (!named && gDeviceTypes[cls][d] != 6) {
            named = true;
            gPropMenuName[9] = char('0' + reinterpret_cast<uint8_t*>(status)[2]);
        }
    }
}

void StopProportionalDevices() { StopClass(DEVCLASS_PROPORTIONAL); }

void StartPointerDevice() {
    const int cls = DEVCLASS_POINTING;
    EnsureActiveDevice(cls);
    int d = gActiveDeviceUnits[cls][0];
    gCurrentPointerDevice = int16_t(d);
    if (d < 0 || d >= kDevicesPerClass || !gDeviceOpTables[cls][d]) FatalMsg(178);
    gDeviceParamBlock.data = DeviceDataLength(cls, d) > 0 ? DeviceData(cls, d) : nullptr;
    gPointerOpenRecord = static_cast<T_POINTEROPEN*>(CallDeviceOp(cls, d, 0, &gDeviceParamBlock));
    gDeviceOpened[cls][d] = true;
    gPointerImage = -1;
    gDefaultPointerImage = -1;
    int disp = gCurrentDisplayDevice;
    gPointerRecord = (disp >= 0 && disp < kDevicesPerClass) ? gWindowSystemImageTables[disp] : nullptr;
    if (gPointerRecord) {
        StoreI16(gPointerRecord, 0, int16_t(gScreenWidth[disp] / 2));
        StoreI16(gPointerRecord, 2, int16_t(gScreenHeight[disp] / 2));
    }
    ComputeScreenLayout();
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
    if (gCnfgRecord33) {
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
        CallDeviceOp(cls, d, 1, reinterpret_cast<void*>(&std::realloc));
    }
}

void StopSerialDevices() { StopClass(DEVCLASS_SERIAL); }

// ---- buffers ---------------------------------------------------------------------------------------

void FreeEngineBuffers() {
    Free(gLayoutBlock);
    Free(gSystemMessageBlock);
    Free(gWorldBlock);
    Free(gShapeBlock);
    Free(gPaletteBlock);
    Free(gWorldMessageBlock);
    Free(gResourceBlock);
    Free(gWorldResourceBlock);
    Free(gFontBlock);
    Free(gInterfaceImageBlock);
    Free(gImageBlock);
    Free(gSoundBlock);
    FreeVcaClipboard();
    Free(gDrawListBuffers[1]);
    Free(gDrawListBuffers[0]);
    Free(gDrawListBuffers[2]);
    gDrawListEnd = nullptr;
    uint8_t* pool = reinterpret_cast<uint8_t*>(gAttrPointerPool);
    Free(pool);
    gAttrPointerPool = nullptr;
    Free(gUndoBuffer);
    gUndoJournalTop = nullptr;
    Free(gViewPathData);
    gViewPathDataSize = 0;
    for (int d = 0; d < kDevicesPerClass; ++d) {
        Free(gWindowWorkBuffers[d]);
        Free(gWindowSaveBuffers[d]);
    }
    Free(gDeviceScratch);
    gDeviceScratchSize = 0;
    Free(gConfigBlock);
    for (int i = 0; i < kDataSlotCount; ++i) {
        Free(gDataSlots[i]);
        gDataSlotLength[i] = gDataSlotCapacity[i] = 0;
    }
    Free(gDefaultWorldData);
    Free(gDefaultShapeData);
    Free(gDefaultPaletteData);
    Free(gDefaultConfigData);
    gDefaultCnfgRecord36 = nullptr;
}

// ---- InitEngine -----------------------------------------------------------------------------------

// The temporary container a compressed world was expanded into, while start-up runs.
static std::string gExpandedWorld;
static void RemoveExpandedWorld() {
    if (gExpandedWorld.empty()) return;
    DeleteFileAndRename(&gExpandedWorld, std::string());
}

// Loads one chunk of DEFAULT.KMX into a block of exactly its size.
static uint8_t* LoadDefaultChunk(const std::string& container, const char* id, int32_t* length) {
    gFileErrorText.clear();
    int32_t size = GetChunkFileSize(container.c_str(), id, 0);
    if (size <= 0) FatalChunk();
    uint8_t* block = Alloc(size);
    if (!block) Fatal(("ERROR: Cannot allocate memory for the default " + std::string(id) + " data").c_str());
    int32_t got = LoadChunkFile(container.c_str(), block, size, id, 0);
    if (got != size) FatalChunk();
    *length = size;
    return block;
}

static void ZeroEngineTables() {
    std::memset(gMarkFunctionTable, 0, sizeof gMarkFunctionTable);
    std::fill(gViewTable, gViewTable + 8, nullptr);
    std::memset(gKeyFunctionTable, 0, sizeof gKeyFunctionTable);
    std::memset(gChunkAccessFlags, 0, sizeof gChunkAccessFlags);
    std::memset(gDeviceSettings, 0, sizeof gDeviceSettings);
    std::memset(gDeviceTypes, 0, sizeof gDeviceTypes);
    std::memset(gActiveDeviceUnits, 0, sizeof gActiveDeviceUnits);
    std::memset(gSavedActiveDeviceUnits, 0, sizeof gSavedActiveDeviceUnits);
    std::memset(gDeviceFlags, 0, sizeof gDeviceFlags);
    std::memset(gDeviceDescriptions, 0, sizeof gDeviceDescriptions);
    std::memset(gDeviceNames, 0, sizeof gDeviceNames);
    std::memset(gDeviceSetupDialogues, 0, sizeof gDeviceSetupDialogues);
    std::memset(gActiveDeviceCounts, 0, sizeof gActiveDeviceCounts);
    std::memset(gSavedActiveDeviceCounts, 0, sizeof gSavedActiveDeviceCounts);
    std::memset(gDataSlots, 0, sizeof gDataSlots);
    std::memset(gDataSlotLength, 0, sizeof gDataSlotLength);
    std::memset(gDataSlotCapacity, 0, sizeof gDataSlotCapacity);
    gSystemMessageBlockCapacity = gWorldBlockCapacity = gShapeBlockCapacity = 0;
    gLayoutBlockCapacity = gPaletteBlockCapacity = gResourceBlockCapacity = 0;
    gWorldResourceBlockCapacity = gInterfaceImageBlockCapacity = gSoundBlockCapacity = 0;
    gImageBlockCapacity = gFontBlockCapacity = gConfigBlockCapacity = 0;
    gConfigUndoBufferSize = 0;
    gViewPathData = nullptr;
    gViewPathDataSize = 0;
    gCnfgRecord31 = nullptr;
    std::memset(gWindowSystemImageTables, 0, sizeof gWindowSystemImageTables);
    std::memset(gWindowImageTables, 0, sizeof gWindowImageTables);
    gRelaxedLoading = 1;  // no world stamps are read until the buffers stand
    gWorldStampResult = -1;
    gMessageText = Msg(123);
}

int16_t InitEngine(const char* pathArg) {
    // 1.
    DetectCpu();
    std::string path = pathArg ? pathArg : "";
    bool havePath = !path.empty() && PathMatchesFile(path);
    if (!havePath) path.clear();

    // 2, 3.
    ZeroEngineTables();
    RegisterExitRoutine(FreeEngineBuffers);
    // The script language's keyword table and hooks, before any device
    // library can register keywords of its own.
    InstallKplLanguage();

    // 4. The preferences file and the home folder.
    gConfigFileName = Upper(std::string("LEW") + "." + Msg(20));
    gConfigSaveName = gConfigFileName;
    {
        char buf[kPathPreferenceSize + 1];
        ReadSettingString("Preferences", "Path", ".", buf, sizeof buf, "");
        gPathPreference = buf;
    }
    gConfigFileDir = gPathPreference;
    if (!EndsWithSeparator(gConfigFileDir)) gConfigFileDir += "\\";
    gHomeDir = ShortForm(gConfigFileDir);
    if (!EndsWithSeparator(gHomeDir)) gHomeDir += "/";
    gDeviceDir = gHomeDir;
    // The temporary files of earlier runs that were killed or crashed.
    for (const char* variable : {"TEMP", "TMP"})
        if (const char* folder = std::getenv(variable); folder && *folder) SweepStaleTempFiles(folder);
    SweepStaleTempFiles(WorkFileFolder());
    SweepStaleTempFiles(SystemTempFolder());

    // 5. The built-in defaults. Everything below needs them (the default
    // configuration, world, shapes and the palette the displays open with),
    // so a missing or unreadable DEFAULT.KMX ends the start here.
    {
        std::string container = gHomeDir + "DEFAULT.KMX";
        gFileErrorText.clear();
        if (GetChunkFileSize(container.c_str(), "WRLD", 0) <= 0) {
            std::string reason = gFileErrorText.empty() ? std::string("not found or unreadable") : gFileErrorText;
            Fatal(("ERROR: Cannot read the default world file " + container + ": " + reason).c_str());
        }
        gDefaultWorldData = LoadDefaultChunk(container, "WRLD", &gDefaultWorldLength);
        gDefaultShapeData = LoadDefaultChunk(container, "SHAP", &gDefaultShapeLength);
        gDefaultPaletteData = LoadDefaultChunk(container, "PALT", &gDefaultPaletteLength);
        gDefaultConfigData = LoadDefaultChunk(container, "CNFG", &gDefaultConfigLength);
        // The palette pointers reach up to byte 3084 + 256.
        if (gDefaultPaletteLength < 3084 + 256)
            Fatal(("ERROR: Palette file " + container + " invalid.").c_str());
        if (CheckConfigEntries(gDefaultConfigData, gDefaultConfigLength) < 0)
            Fatal(("ERROR: Configuration file " + container + " invalid.").c_str());
        gDefaultCnfgRecord36 = nullptr;
        ForEachEntry(gDefaultConfigData, gDefaultConfigLength, [](uint8_t* e) {
            if (!gDefaultCnfgRecord36 && ConfigEntryType(e) == CFG_ENVIRONMENT &&
                ConfigEntryLength(e) >= kConfigEntryHead + kEnvironmentSize)
                gDefaultCnfgRecord36 = e + kConfigEntryHead;
        });
    }

    // 6. Preferences.
    {
        std::string prefs = gHomeDir + gConfigFileName;
        gFileErrorText.clear();
        int32_t size = GetChunkFileSize(prefs.c_str(), "CNFG", 0);
        if (size > 0) {
            gConfigBlock = Alloc(size);
            if (!gConfigBlock) FatalMsg(119);
            gConfigBlockCapacity = gConfigBlockUsed = size;
            if (LoadChunkFile(prefs.c_str(), gConfigBlock, size, "CNFG", 0) < 0) FatalChunk();
        }
    }

    // 7. The world configuration.
    std::string configPath;
    gCompressedWorldName.clear();
    bool expanded = false;
    if (path.empty()) {
        configPath = Msg(126);
        gLayoutBlockUsed = gDefaultConfigLength;
        gWorldBlockCapacity = gDefaultWorldLength;
        gShapeBlockCapacity = gDefaultShapeLength;
        gPaletteBlockCapacity = gDefaultPaletteLength;
        gConfigFromFile = 0;
    } else {
        path = ShortForm(path);
        std::string original;
        int32_t r = PrepareWorldFile(&path, &original);
        if (r == 2) return -1;
        if (r == 0) {
            expanded = true;
            gCompressedWorldName = original;
            // The expanded world goes on every way out, a fatal error included.
            gExpandedWorld = path;
            RegisterExitRoutine(RemoveExpandedWorld);
        }
        path = Upper(path);
        gConfigFromFile = 1;
        gFileErrorText.clear();
        int32_t size = GetChunkFileSize(path.c_str(), "CNFG", 0);
        if (size <= 0 && !HasExtension(path)) {
            for (const char* ext : {".CFG", ".KMX"}) {
                gFileErrorText.clear();
                size = GetChunkFileSize((path + ext).c_str(), "CNFG", 0);
                if (size > 0) {
                    path += ext;
                    break;
                }
            }
        }
        if (size <= 0) FatalChunk();
        if (!IsPathSeparator(path[0]) && !(path.size() > 1 && path[1] == ':'))
            path = HostCurrentDir() + "\\" + path;
        gLayoutBlockUsed = size;
        // The configuration itself: in a container, its configuration member,
        // so that the names it holds are looked up inside the container.
        configPath = ResolveDataPath(path.c_str(), "CNFG");
        gWorldFilePath = expanded ? gCompressedWorldName : path;
    }

    // 8. The layout block.
    gLayoutBlockCapacity = gLayoutBlockUsed + 1000;
    {
        std::string folder, name;
        SplitPathUpper(configPath.c_str(), &folder, &name);
        gDefaultDir = folder;
        gLayoutFileName = name;
        gLayoutSaveDir = folder;
        gLayoutSaveName = name;
    }
    gLayoutBlock = Alloc(gLayoutBlockCapacity);
    if (!gLayoutBlock) FatalMsg(120);
    if (!gConfigFromFile) {
        std::memcpy(gLayoutBlock, gDefaultConfigData, size_t(gDefaultConfigLength));
    } else {
        gFileErrorText.clear();
        int32_t got = LoadChunkFile(configPath.c_str(), gLayoutBlock, gLayoutBlockCapacity, "CNFG", 0);
        if (got < 0) FatalChunk();
        gLayoutBlockUsed = got;
    }

    // 9. System messages: the largest file any type-29 entry names.
    {
        int32_t largest = 0;
        bool found = false;
        auto measure = [&](uint8_t* e) {
            if (ConfigEntryType(e) != CFG_SYSTEM_MESSAGES) return;
            found = true;
            gFileErrorText.clear();
            int32_t size = GetChunkFileSize(ConfigEntryName(e).c_str(), "MESS", 0);
            if (size <= 0) FatalChunk();
            largest = std::max(largest, size);
        };
        ForEachEntry(gLayoutBlock, gLayoutBlockUsed, measure);
        ForEachEntry(gConfigBlock, gConfigBlockUsed, measure);
        if (!found) FatalMsg(121);
        gSystemMessageBlockCapacity = largest + 1000;
        gSystemMessageBlock = Alloc(gSystemMessageBlockCapacity);
        if (!gSystemMessageBlock) FatalMsg(122);
        LoadSystemMessages(0);
    }

    // 10. Default names and folders.
    if (!gConfigFromFile) {
        gLayoutFileName = Msg(126);
        gLayoutSaveName = gLayoutFileName;
    }
    {
        const struct {
            ComponentKind kind;
            int message;
        } names[] = {{COMP_WORLD, 127},         {COMP_SHAPES, 128},          {COMP_DATA, 129},
                     {COMP_SOUNDS, 130},        {COMP_WORLD_MESSAGES, 131},  {COMP_WORLD_RESOURCES, 132},
                     {COMP_PALETTE, 133},       {COMP_WORLD_IMAGES, 134},    {COMP_FONT, 135}};
        for (const auto& n : names) gComponentName[n.kind] = gComponentSaveName[n.kind] = Msg(n.message);
        for (ComponentKind k : {COMP_WORLD_MESSAGES, COMP_WORLD_RESOURCES, COMP_WORLD_IMAGES, COMP_SOUNDS,
                                COMP_DATA}) {
            gComponentDir[k] = gDefaultDir;
            gComponentSaveDir[k] = gLayoutSaveDir;
        }
        for (int k = 0; k < COMP_COUNT; ++k)
            if (gComponentSaveDir[k].empty()) gComponentSaveDir[k] = gLayoutSaveDir;
        std::string& dataDir = gComponentDir[COMP_DATA];
        for (const char* sep : {".KMX", ".YVJ"}) {
            size_t at = FindMemberSeparator(dataDir, sep);
            if (at == std::string::npos) continue;
            std::string folder, name;
            SplitPathUpper(dataDir.substr(0, at + 4).c_str(), &folder, &name);
            dataDir = folder;
            break;
        }
    }

    // 11. Configuration settings.
    gEnvironment = gDefaultCnfgRecord36;
    int32_t prefViewTypes = 0, prefViews = 1;
    uint32_t prefDrawList = gConfigDrawListCapacity;
    constexpr uint32_t kPrefsFlagBits = (1u << 23) | (1u << 26) | (1u << 28);
    uint32_t prefFlags = gWorldConfigFlags & kPrefsFlagBits;
    if (gConfigBlock) {
        ApplyConfigEntries(gConfigBlock, gConfigBlockUsed);
        prefViewTypes = gViewTypeCount;
        prefViews = gViewCount;
        prefDrawList = gConfigDrawListCapacity;
        prefFlags = gWorldConfigFlags & kPrefsFlagBits;
    }
    gKeepSoundsOnPaletteChange = (gWorldConfigFlags & kConfigFlagKeepSounds) ? 1 : 0;
    BindEnvironmentCopy();
    if (gConfigFromFile) {
        ApplyConfigEntries(gLayoutBlock, gLayoutBlockUsed);
        gViewTypeCount = std::max(gViewTypeCount, prefViewTypes);
        gViewCount = std::max(gViewCount, prefViews);
        gConfigDrawListCapacity = std::max(gConfigDrawListCapacity, prefDrawList);
        gWorldConfigFlags = (gWorldConfigFlags & ~kPrefsFlagBits) | prefFlags;
    }

    // 12. Libraries go after every device is stopped: the libraries a world
    // named are unloaded once the stop routines (registered later, so run
    // earlier) have closed the devices, then the kept ones.
    RegisterExitRoutine(UnloadMarkedDevices);
    RegisterExitRoutine(FreeUnkeptDeviceLibraries);

    // 13. Component capacities.
    if (!gWorldBlockCapacity) FatalMsg(149);
    if (!gShapeBlockCapacity) FatalMsg(150);
    if (!gPaletteBlockCapacity) FatalMsg(151);
    if (!gResourceBlockCapacity) FatalMsg(152);
    if (!gFontBlockCapacity) FatalMsg(153);
    if (!gInterfaceImageBlockCapacity) FatalMsg(154);
    for (int32_t* cap : {&gWorldBlockCapacity, &gShapeBlockCapacity})
        *cap = *cap < 15000 ? 30000 : *cap + 15000;

    // 14. Buffers. Their sizes are fixed for the run (bounded, whatever a
    // configuration says); a world opened later changes only the settings.
    SizeStartupBuffers();
    gUndoBuffer = Alloc(int32_t(gUndoBufferSize));
    if (!gUndoBuffer) FatalMsg(155);
    gUndoJournalTop = gUndoBuffer + gUndoBufferSize - 1;
    *gUndoJournalTop = 0xFF;
    if (gAttributePoolCapacity <= 0) gAttributePoolCapacity = 5000;
    gAttrPointerPool = reinterpret_cast<uint8_t**>(Alloc(int32_t(gAttributePoolCapacity * sizeof(uint8_t*))));
    if (!gAttrPointerPool) FatalMsg(156);
    gDeviceScratch = Alloc(1000);
    gDeviceScratchSize = gDeviceScratch ? 1000 : 0;
    gDrawListBuffers[0] = Alloc(int32_t(2 * gDrawListCapacity));
    gDrawListBuffers[1] = Alloc(int32_t(gDrawListCapacity));
    gDrawListBuffers[2] = Alloc(int32_t(gDrawListCapacity));
    if (!gDrawListBuffers[0] || !gDrawListBuffers[1] || !gDrawListBuffers[2]) FatalMsg(157);
    gDrawListEnd = gDrawListBuffers[0] + gDrawListCapacity;
    const struct {
        uint8_t** block;
        int32_t* capacity;
        int message;
    } early[] = {{&gResourceBlock, &gResourceBlockCapacity, 158},
                 {&gFontBlock, &gFontBlockCapacity, 159},
                 {&gInterfaceImageBlock, &gInterfaceImageBlockCapacity, 160}};
    for (const auto& b : early) {
        *b.capacity += 1000;
        *b.block = Alloc(*b.capacity);
        if (!*b.block) FatalMsg(b.message);
    }
    gRelaxedLoading = 0;

    // 15. Devices.
    for (int cls = 0; cls < kDeviceClassCount; ++cls) QueryDevices(cls);
    AssignDeviceRecords();
    std::memcpy(gSavedActiveDeviceUnits, gActiveDeviceUnits, sizeof gActiveDeviceUnits);
    std::memcpy(gSavedActiveDeviceCounts, gActiveDeviceCounts, sizeof gActiveDeviceCounts);
    for (auto& row : gDeviceFlags)
        for (uint8_t& f : row) f = (f & DEVFLAG_ENABLED) ? (f | DEVFLAG_RUNNING) : (f & ~DEVFLAG_RUNNING);
    gDeviceParamBlock = {gDeviceOpTables, gActiveDeviceCounts, gActiveDeviceUnits, nullptr};
    gHeldSoundCount = gSoundDeviceCount;
    gSoundDeviceCount = 0;

    // 16. Timing and the in-world clock.
    StartTimingDevice();
    RegisterExitRoutine(StopTimingDevice);
    AdvanceWorldClock();
    {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        SetWorldClock(local.tm_year, local.tm_mon, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    }
    for (int t = 0; t < 5; ++t)
        if (t == 0 || gTimerRecords[t].period)
            CallDeviceOp(DEVCLASS_TIMING, gCurrentTimingDevice, 3, &gTimerRecords[t]);

    // 17. Keyboard, font, palette pointers.
    StartKeyboardDevice();
    RegisterExitRoutine(StopKeyboardDevice);
    LoadConfigFont(0);
    gPaletteRgb = gDefaultPaletteData + 260;
    gPaletteColourInfo = gDefaultPaletteData + 1032;
    gPaletteShadeRanges = gDefaultPaletteData + 3084;

    // 18. Displays.
    if (!StartDisplayDevices()) {
        if (!StartDisplayDevices()) {
            RegisterExitRoutine(StopDisplayDevices);
            Fatal("ERROR: No display device could be opened");
        }
        uint32_t dirty = gDirtyFlags;
        SelectActiveDevices();
        gDirtyFlags = dirty;
    }
    RegisterExitRoutine(StopDisplayDevices);

    // 19. Image tables of every active display.
    for (int i = 0; i < gDisplayDeviceCount; ++i) {
        int d = gDisplayDeviceList[i];
        gWindowSystemImageTables[d] = Alloc(kSystemImageCount * kImageRecordSize);
        gWindowImageTables[d] = Alloc(kWorldImageCount * kImageRecordSize);
        if (!gWindowSystemImageTables[d] || !gWindowImageTables[d]) FatalMsg(177);
        for (auto [table, count] : {std::pair{gWindowSystemImageTables[d], kSystemImageCount},
                                    std::pair{gWindowImageTables[d], kWorldImageCount}})
            for (int r = 0; r < count; ++r)
                for (int w : {0, 2, 8, 10, 12}) StoreI16(table, size_t(r * kImageRecordSize + w), 0);
    }

    // 20. Serial and proportional devices, view type, resources, interface images.
    StartSerialDevices();
    RegisterExitRoutine(StopSerialDevices);
    for (int d = 0; d < kDevicesPerClass; ++d) {
        if (!gDeviceOpTables[DEVCLASS_PROPORTIONAL][d]) continue;
        QueryDevices(DEVCLASS_PROPORTIONAL);
        break;
    }
    for (int d = 0; d < kDevicesPerClass; ++d)
        gProportionalDeviceHandlers[d] = gDeviceDescriptions[DEVCLASS_PROPORTIONAL][d];
    SelectViewType(0);
    StartProportionalDevices();
    RegisterExitRoutine(StopProportionalDevices);
    LoadConfigSystemResources(0);
    LoadConfigInterfaceImages(0);

    // 21. Save buffers, the pointer, view rectangles, the first present.
    for (int i = 0; i < gDisplayDeviceCount; ++i) {
        int d = gDisplayDeviceList[i];
        // A full-screen capture fits the save buffer.
        int32_t size = std::max(1, int(gScreenWidth[d])) * std::max(1, int(gScreenHeight[d]));
        gWindowSaveBuffers[d] = Alloc(size);
        if (!gWindowSaveBuffers[d]) FatalMsg(177);
        uint8_t* rec = gWindowSystemImageTables[d];
        StoreI16(rec, 4, 0);
        StoreI16(rec, 6, 0);
        StoreI16(rec, 12, 1);
        StoreU32(rec, 18, 0);
        StoreU32(rec, 14, RefOf(gWindowSaveBuffers[d]));
        StoreI16(gWindowSaveBuffers[d], 0, 0);
    }
    StartPointerDevice();
    RegisterExitRoutine(StopPointerDevice);
    for (int v = 0; v < gViewCount && v < kMaxViews; ++v)
        if (gViewTable[v]) ComputeViewRect(gViewTable[v]);
    if (gPointerRecord && gMouseState) {
        StoreI16(gPointerRecord, 0, gMouseState->x);
        StoreI16(gPointerRecord, 2, gMouseState->y);
    }
    ShowPointer();
    gInstrumentsDirty = 1;
    PresentFrame();
    gInstrumentsDirty = 0;
    gMessageText = Msg(123);

    // 22. World stamps.
    {
        std::string container;
        for (const char* sep : {".KMX", ".YVJ"}) {
            size_t at = FindMemberSeparator(gDefaultDir, sep);
            if (at != std::string::npos) {
                container = gDefaultDir.substr(0, at + 4);
                break;
            }
        }
        if (!container.empty()) {
            int32_t r = ReadWorldStamp(container.c_str(), gOpenWorldStamp, 1);
            if (r < 0) FatalChunk();
            gOpenWorldHasStamp = LoadI32(gOpenWorldStamp, STAMP_PRESENCE) != 0;
            NoteLoadedWorldStamp(expanded ? gCompressedWorldName.c_str() : container.c_str(), gOpenWorldStamp, r);
        } else {
            std::memset(gOpenWorldStamp, 0, sizeof gOpenWorldStamp);
            gOpenWorldHasStamp = 0;
        }
        gConfigStampResult = 0;
        if (gConfigFromFile) {
            gConfigStampResult = ReadWorldStamp(configPath.c_str(), gWorldStamp, 1);
            if (gConfigStampResult < 0) FatalChunk();
        }
    }

    // 23. Component blocks, sound devices.
    const struct {
        uint8_t** block;
        int32_t* capacity;
        int message;
        bool always;
    } blocks[] = {{&gWorldBlock, &gWorldBlockCapacity, 180, true},
                  {&gShapeBlock, &gShapeBlockCapacity, 181, true},
                  {&gPaletteBlock, &gPaletteBlockCapacity, 175, true},
                  {&gWorldMessageBlock, &gWorldMessageBlockCapacity, 182, false},
                  {&gWorldResourceBlock, &gWorldResourceBlockCapacity, 183, false},
                  {&gImageBlock, &gImageBlockCapacity, 184, false},
                  {&gSoundBlock, &gSoundBlockCapacity, 185, false}};
    for (const auto& b : blocks) {
        if (!b.always && *b.capacity == 0) continue;
        *b.capacity += 1000;
        *b.block = Alloc(*b.capacity);
        if (!*b.block) FatalMsg(b.message);
    }
    gSoundDeviceCount = gHeldSoundCount;
    StartSoundDevices();
    RegisterExitRoutine(StopSoundDevices);

    // 24. Components.
    LoadConfigDevices();
    LoadConfigWorldImages(0);
    LoadDataSlots();
    LoadConfigWorld(0);
    LoadConfigShapes(0);
    LoadConfigWorldMessages(0);
    LoadConfigWorldResources(0);
    LoadConfigSounds(0);

    // 25. Network.
    if (gActiveDeviceCounts[DEVCLASS_NETWORK] > 0) {
        gCurrentNetworkDevice = gActiveDeviceUnits[DEVCLASS_NETWORK][0];
        int d = gCurrentNetworkDevice;
        bool multi = false;
        if (gNumUsers > 1 && d >= 0 && d < kDevicesPerClass && gDeviceOpTables[DEVCLASS_NETWORK][d]) {
            gNetworkParams.localUser = gLocalUser;
            gNetworkParams.numUsers = gNumUsers;
            gNetworkParams.timingStatus = gTimingDeviceStatus;
            gNetworkParams.worldBlockCell = &gWorldBlock;
            gNetworkParams.showWait = ShowNetworkWait;
            gNetworkParams.showMessage = ShowNetworkMessage;
            gNetworkParams.end = -1;
            gDeviceParamBlock.data = &gNetworkParams;
            auto* r = static_cast<int8_t*>(CallDeviceOp(DEVCLASS_NETWORK, d, 0, &gDeviceParamBlock));
            int8_t e = r ? r[0] : int8_t(-1);
            if (e >= 0) {
                gDeviceOpened[DEVCLASS_NETWORK][d] = true;
                RegisterExitRoutine(NetworkClose);
                multi = true;
            } else {
                gNetworkText = FormatChecked(Msg(174), {-int(e)});
                gMessageText = gNetworkText.c_str();
                if (e <= -100) FatalError(-1);
            }
        }
        if (!multi) {
            gNumUsers = 1;
            gLocalUser = 0;
        }
    } else {
        gNumUsers = 1;
        gLocalUser = 0;
    }

    // 26. The first cleared frame, the palette.
    gCurrentDisplayDevice = gDisplayDeviceList[0];
    ClearAllScreens();
    PresentFrame();
    if (CurrentScreen() && (CurrentScreen()->flags & SCREEN_CLEAR_TWICE)) ClearAllScreens();
    LoadConfigPalette(0);

    // 27. Back from an expanded world.
    if (expanded) {
        DeleteFileAndRename(&path, gCompressedWorldName);
        gExpandedWorld.clear();
        std::string folder = FolderOf(path);
        gDefaultDir = gLayoutSaveDir = folder;
        gComponentDir[COMP_WORLD] = gComponentSaveDir[COMP_WORLD] = folder;
    }
    if (!path.empty()) gWorldFolder = FolderOf(path);

    // 28.
    for (int32_t& f : gChunkAccessFlags) f |= gConfigStampResult;
    gWorldStampResult = -1;
    gEngineReady = 1;
    return 0;
}
