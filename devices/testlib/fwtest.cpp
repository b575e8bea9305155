// "FWTEST.DEV": an external device library. It knows the engine only through
// the service table its entry point receives, as any library built apart from
// the program does. It registers one serial-class device, publishes its
// information block under the name "FWTEST" and counts what the engine asks
// of it. With the environment variable FWTEST_REFUSE set its entry point
// refuses to open.
#include <cstdint>
#include <cstdlib>

#include "devices/device_api.h"

namespace {

using Op = FWAPI_DEVICEOP;
using Ops = FWAPI_DEVICEOPS;
using LibraryInfo = FWAPI_LIBRARYINFO;

constexpr int kSerialClass = 9;

// {opens, closes, device open now}
int32_t gCounters[3];
int16_t gStatus;
int16_t gOpenStatus;
uint8_t gInfo[40] = {0, 0, 7, 0, 'T', 'e', 's', 't', ' ', 'd', 'e', 'v', 'i', 'c', 'e', 0};

void* Open(void* arg) {
    if (!arg) return gInfo;
    ++gCounters[0];
    gCounters[2] = 1;
    return &gOpenStatus;
}
void* Close(void*) {
    ++gCounters[1];
    gCounters[2] = 0;
    return nullptr;
}
void* Nothing(void*) { return nullptr; }

Ops gOps;

void* Function(uint32_t, void*) { return gCounters; }
LibraryInfo gLibraryInfo = {"FWTEST", 7, Function};

}  // namespace

extern "C" __attribute__((visibility("default"))) void* APIEntryPoint(void* crt, void* api, int32_t request) {
    if (request != 0) {
        // Closed while its device is still open: the engine stopped it too late.
        gStatus = gCounters[2] ? 1 : 0;
        return &gStatus;
    }
    if (std::getenv("FWTEST_REFUSE")) {
        gStatus = 1;
        return &gStatus;
    }
    auto** cells = static_cast<void**>(api);
    for (Op& o : gOps.op) o = Nothing;
    gOps.op[0] = Open;
    gOps.op[2] = Close;
    auto reg = reinterpret_cast<FWAPI_RegisterDeviceOps>(cells[APICELL_REGISTER_DEVICE_OPS]);
    auto setInfo = reinterpret_cast<FWAPI_SetLibraryInfo>(cells[APICELL_SET_LIBRARY_INFO]);
    int16_t slot = *static_cast<int16_t*>(cells[APICELL_LOADING_SLOT]);
    gStatus = (reg(&gOps, kSerialClass) < 0 || setInfo(slot, &gLibraryInfo) < 0) ? 1 : 0;
    return &gStatus;
}
