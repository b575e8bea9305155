// The built-in defaults and names start-up fills; the records the devices
// were opened with and gave back, and the network device's callbacks. The
// exit routines and FatalError are in exit_routines.h, which this header
// brings along for the many callers that use both.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/device_library.h"
#include "engine/core/exit_routines.h"

// ---- built-in defaults (kept for the whole run) ---------------------------------------------
extern uint8_t* gDefaultWorldData;
extern uint8_t* gDefaultShapeData;
extern uint8_t* gDefaultPaletteData;
extern uint8_t* gDefaultConfigData;
extern int32_t gDefaultWorldLength;
extern int32_t gDefaultShapeLength;
extern int32_t gDefaultPaletteLength;
extern int32_t gDefaultConfigLength;
// Payload of the first environment entry (type 36) of the default
// configuration; null when it has none (the configuration then supplies its
// built-in default record).
extern uint8_t* gDefaultEnvironment;

// ---- names ---------------------------------------------------------------------------
extern std::string gConfigFileName;   // "LEW.CFG"
extern std::string gConfigSaveName;
extern std::string gWorldFilePath;    // the world's full path for the file selector
extern std::string gCompressedWorldName;  // the compressed file a world was expanded from
// The home folder setting "Path" as start-up read it; display devices get it.
extern std::string gPathPreference;

// Per display device: the record its open operation was given; the display
// keeps the font pointer in it and takes it again with every palette.
struct T_DISPLAYPARAMS;
extern T_DISPLAYPARAMS gDisplayParams[kDevicesPerClass];

// ---- devices -------------------------------------------------------------------------------
extern int32_t gCpuInfo;
extern T_TIMINGSTATUS* gTimingDeviceStatus;
extern T_KEYBOARDSTATE* gKeyboardState;
extern T_MOUSESTATE* gMouseState;
extern T_POINTEROPEN* gPointerOpenRecord;
// Per proportional device: its description record and the two words its
// configure operation gave back.
extern uint8_t* gProportionalDeviceHandlers[kDevicesPerClass];
extern int16_t gProportionalDeviceStatus[kDevicesPerClass][2];
extern uint8_t* gDeviceScratch;   // 1000 bytes for device libraries
extern int32_t gDeviceScratchSize;

// The network device's own data.
struct T_NETWORKPARAMS {
    int16_t localUser;
    int16_t numUsers;
    uint32_t waitTime;      // ms, initial 30000
    uint32_t secondPeriod;  // initial 1500
    T_TIMINGSTATUS* timingStatus;
    uint8_t** worldBlockCell;
    uint32_t thirdValue;    // initial 100
    void (*showWait)(int32_t value);
    void (*showMessage)(int16_t a, int32_t b);
    int16_t end;            // -1
};
extern T_NETWORKPARAMS gNetworkParams;

void ShowNetworkWait(int32_t value);
void ShowNetworkMessage(int16_t a, int32_t b);

// The configuration stamp result that start-up ORs into gChunkAccessFlags.
extern int32_t gConfigStampResult;
void DetectCpu();
