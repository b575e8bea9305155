/*
 * Holds the storage for the run's built-in data, names and device records, and supplies the
 * network device's two text callbacks and the processor probe. Both callbacks format into one
 * shared string, so a new message replaces the one before it. The wait callback also hands that
 * string's buffer to the splash text.
 */
#include "engine/core/exit_and_defaults.h"


#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/shell_services.h"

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

// Values are matched to fields by position, so reordering T_NETWORKPARAMS shifts them. Both
// callback pointers start null.
T_NETWORKPARAMS gNetworkParams = {0, 0, 30000, 1500, nullptr, nullptr, 100, nullptr, nullptr, -1};

namespace {

// Texts that gMessageText points at.
std::string gNetworkText;
// A non-negative wait never gives -1 seconds, so the first one is shown.
int32_t gLastWaitShown = -1;

}  // namespace

// Per-device records the open operations get.
T_DISPLAYPARAMS gDisplayParams[kDevicesPerClass];

// ---- network callbacks -----------------------------------------------------------------------------

void ShowNetworkWait(int32_t value) {
    // Zero stands for the configured wait. Division drops the part second: 30000 shows 30 and 1999
    // shows 1.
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
        // Bits 8-11 of EAX are the processor family and bit 23 of EDX reports MMX, so family 6
        // with MMX gives 0x16.
        gCpuInfo = int32_t((a >> 8) & 0xF) + ((d & (1u << 23)) ? 0x10 : 0);
        return;
    }
#endif
    // Reached on other processors, or when CPUID leaf 1 is not available.
    gCpuInfo = 4;
}

