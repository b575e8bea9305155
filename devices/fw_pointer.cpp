// "FWPOINT.DEV": the pointer device. The host writes the position and the
// buttons; the engine reads the mouse state record.
#include <algorithm>
#include <cstring>

#include "devices/builtin_devices.h"
#include "engine/core/device_library.h"

namespace {

T_MOUSESTATE gState;
T_POINTEROPEN gOpen;
int16_t gBounds[4] = {0, 0, 639, 479};
int16_t gLibraryStatus;
uint8_t gInfo[40] = {0, 0, 1, 0, 'P', 'o', 'i', 'n', 't', 'e', 'r', 0};

void Clamp() {
    gState.x = std::clamp(gState.x, gBounds[0], std::max(gBounds[0], gBounds[2]));
    gState.y = std::clamp(gState.y, gBounds[1], std::max(gBounds[1], gBounds[3]));
}

void* Open(void* arg) {
    if (!arg) return gInfo;
    std::memset(&gState, 0, sizeof gState);
    gOpen = {0, {nullptr, nullptr}};
    return &gOpen;
}
// Bounds {left, top, right, bottom, x, y}: the position moves to x, y.
void* Configure(void* arg) {
    if (arg) {
        auto* b = static_cast<int16_t*>(arg);
        std::memcpy(gBounds, b, sizeof gBounds);
        gState.x = b[4];
        gState.y = b[5];
        Clamp();
    }
    return &gState;
}
void* Close(void*) { return nullptr; }
void* Refresh(void*) { return &gState; }

T_DEVICEOPS gOps = [] {
    T_DEVICEOPS ops = EmptyDeviceOps();
    ops.op[0] = Open;
    ops.op[1] = Configure;
    ops.op[2] = Close;
    ops.op[3] = Refresh;
    return ops;
}();

}  // namespace

void PointerDeviceSet(int16_t x, int16_t y, uint16_t buttons) {
    gState.x = x;
    gState.y = y;
    gState.buttons = buttons;
    Clamp();
}

void* PointerLibraryEntry(void*, void* apiVectors, int32_t request) {
    return AnswerLibraryRequest(&gLibraryStatus, apiVectors, request, &gOps, DEVCLASS_POINTING);
}
