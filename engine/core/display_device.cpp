/*
 * Holds the per-display tables and routes operations and screen queries through
 * gCurrentDisplayDevice, so changing that number redirects every function here at once.
 */
#include "engine/core/display_device.h"

T_SCREENDESC* gScreenTable[kDevicesPerClass];
int16_t gScreenWidth[kDevicesPerClass];
int16_t gScreenHeight[kDevicesPerClass];
uint8_t* gWindowSystemImageTables[kDevicesPerClass];
uint8_t* gWindowImageTables[kDevicesPerClass];
uint8_t* gWindowSaveBuffers[kDevicesPerClass];
uint8_t* gWindowWorkBuffers[kDevicesPerClass];
uint8_t gDisplayMode;
int16_t gWindowOrigins[kDevicesPerClass][2];
uint8_t* gDrawListBuffers[3];
uint8_t* gDrawListEnd;
uint8_t* gDrawListFrameStart[3];

void* CallDisplayOp(int32_t op, void* arg) { return CallDeviceOp(DEVCLASS_DISPLAY, gCurrentDisplayDevice, op, arg); }

bool DisplayHasOp(int32_t op) {
    const int d = gCurrentDisplayDevice;
    // Both indexes are checked before the table lookup; a number equal to its limit, such as op ==
    // kDeviceOpCount, is already out of range.
    if (d < 0 || d >= kDevicesPerClass || op < 0 || op >= kDeviceOpCount) return false;
    const T_DEVICEOPS* ops = gDeviceOpTables[DEVCLASS_DISPLAY][d];
    return ops && ops->op[op];
}

T_SCREENDESC* CurrentScreen() {
    int d = gCurrentDisplayDevice;
    // An out-of-range device number and an empty slot both give null, which the three getters
    // below turn into 0.
    return (d >= 0 && d < kDevicesPerClass) ? gScreenTable[d] : nullptr;
}

uint32_t CurrentScreenFlags() {
    T_SCREENDESC* s = CurrentScreen();
    return s ? s->flags : 0;
}

int32_t CurrentScreenWidth() {
    const T_SCREENDESC* s = CurrentScreen();
    return s ? s->width : 0;
}

int32_t CurrentScreenHeight() {
    const T_SCREENDESC* s = CurrentScreen();
    return s ? s->height : 0;
}
