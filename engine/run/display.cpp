#include "engine/run/display.h"

#include <cstring>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/startup.h"
#include "engine/core/views.h"

T_SPANLIST gSpanList;
T_SCREENDESC* gScreenTable[kDevicesPerClass];
int16_t gScreenWidth[kDevicesPerClass];
int16_t gScreenHeight[kDevicesPerClass];
uint8_t* gWindowSystemImageTables[kDevicesPerClass];
uint8_t* gWindowImageTables[kDevicesPerClass];
uint8_t* gWindowSaveBuffers[kDevicesPerClass];
uint8_t* gWindowWorkBuffers[kDevicesPerClass];
uint8_t gDisplayMode;
uint8_t* gDrawListBuffers[3];
uint8_t* gDrawListEnd;

T_SCREENDESC* CurrentScreen() {
    int d = gCurrentDisplayDevice;
    return (d >= 0 && d < kDevicesPerClass) ? gScreenTable[d] : nullptr;
}

void ClearAllScreens() {
    int16_t keep = gCurrentDisplayDevice;
    for (int i = 0; i < gDisplayDeviceCount && i < kDevicesPerClass; ++i) {
        int d = gDisplayDeviceList[i];
        if (d < 0 || d >= kDevicesPerClass) continue;
        gCurrentDisplayDevice = int16_t(d);
        int h = std::min<int>(gScreenHeight[d], 1024), w = gScreenWidth[d];
        if (h <= 0 || w <= 0) continue;
        gSpanList.firstLine = 0;
        gSpanList.lineCount = int16_t(h);
        gSpanList.colour = 1;
        gSpanList.shade = 255;
        gSpanList.zero = 0;
        for (int y = 0; y < h; ++y) gSpanList.lines[y] = {2, {0, int16_t(w - 1), 0, 0}};
        CallDeviceOp(DEVCLASS_DISPLAY, d, 3, &gSpanList);
    }
    gCurrentDisplayDevice = keep;
}

void PresentFrame() {
    int d = gCurrentDisplayDevice;
    // The engine draws the pointer itself while the hand-over pointer is
    // shown and enabled.
    bool drawPointer = (gEngineStateFlags & 0x18) && (gEngineStateFlags & 0x20) && gPointerRecord;
    if (drawPointer) {
        int16_t x = gMouseState ? gMouseState->x : LoadI16(gPointerRecord, 0);
        int16_t y = gMouseState ? gMouseState->y : LoadI16(gPointerRecord, 2);
        int ox = (d >= 0 && d < kDevicesPerClass) ? gWindowOrigins[d][0] : 0;
        int oy = (d >= 0 && d < kDevicesPerClass) ? gWindowOrigins[d][1] : 0;
        StoreI16(gPointerRecord, 0, int16_t(x - ox - LoadI16(gPointerRecord, 4) / 2));
        StoreI16(gPointerRecord, 2, int16_t(y - oy - LoadI16(gPointerRecord, 6) / 2));
        StoreI16(gPointerRecord, 12, 2);
        CallDeviceOp(DEVCLASS_DISPLAY, d, 7, gPointerRecord);
    }
    CallDeviceOp(DEVCLASS_DISPLAY, d, 9, &gInstrumentsDirty);
    if (drawPointer) {
        auto* state = static_cast<uint8_t*>(PtrOf(LoadU32(gPointerRecord, 14)));
        CallDeviceOp(DEVCLASS_DISPLAY, d, 8, state);
        if (state && *state) *state = uint8_t((*state & ~2u) | 1u);
        StoreI16(gPointerRecord, 12, 1);
    }
}
