// "FWSOUND.DEV": the sound device, silent for now: it opens, accepts every
// request and plays nothing.
#include "devices/builtin_devices.h"
#include "engine/core/device_library.h"

namespace {

int16_t gStatus[2];
int16_t gLibraryStatus;
uint8_t gInfo[40] = {0, 0, 1, 0, 'S', 'i', 'l', 'e', 'n', 't', ' ', 's', 'o', 'u', 'n', 'd', 0};

void* Open(void* arg) { return arg ? static_cast<void*>(gStatus) : static_cast<void*>(gInfo); }
void* Handler(void*) { return gStatus; }
void* Nothing(void*) { return nullptr; }

T_DEVICEOPS gOps = [] {
    T_DEVICEOPS ops;
    for (auto& o : ops.op) o = Nothing;
    ops.op[0] = Open;
    ops.op[1] = Handler;
    return ops;
}();

}  // namespace

void* SoundLibraryEntry(void*, void*, int32_t request) {
    if (request == 0) gLibraryStatus = RegisterDeviceOps(&gOps, DEVCLASS_SOUND) < 0 ? 1 : 0;
    else gLibraryStatus = 0;
    return &gLibraryStatus;
}
