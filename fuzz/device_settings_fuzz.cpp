// The device settings the Devices page's panels read: byte 0 picks what the
// rest is. 0: the payload of the preferences' device list (configuration
// entry 33), walked for every proportional type, each type's data read as a
// panel reads it and written back. 1: a bitmap's header, colours and pixels,
// copied into a packed block.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/shell_services.h"
#include "fuzz/fuzz_engine.h"
#include "shell/core/device_panel_settings.h"
#include "shell/core/startup_picture.h"

namespace {

void WalkList(const uint8_t* data, size_t size) {
    constexpr size_t kEntryMax = 0x7FFF - kConfigEntryHead;
    const size_t n = size < kEntryMax ? size : kEntryMax;
    std::vector<uint8_t> entry(kConfigEntryHead + n);
    StoreI16(entry.data(), CFGENTRY_TYPE, CFG_DEVICE_LIST);
    StoreI16(entry.data(), CFGENTRY_LENGTH, int16_t(entry.size()));
    std::memcpy(entry.data() + kConfigEntryHead, data, n);
    uint8_t* saved = gDeviceList;
    gDeviceList = entry.data() + kConfigEntryHead;
    for (int16_t type = -1; type <= 12; ++type) {
        for (uint8_t* rec : DeviceRecordsOfType(DEVCLASS_PROPORTIONAL, type)) {
            FuzzReached();
            // Every record found lies inside the list with its data.
            if (rec < gDeviceList || rec + DEVREC_DATA + LoadI16(rec, DEVREC_DATA_LENGTH) > entry.data() + entry.size())
                std::abort();
        }
        const T_PANELDATA d = LoadPanelData(type, type & 1);
        StorePanelData(type, d);
    }
    gDeviceList = saved;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartEngine();
    if (size >= 1 && data[0] == 0) WalkList(data + 1, size - 1);
    if (size >= 1 && data[0] == 1) {
        uint8_t* copy = PackedBitmapCopy(data + 1, size - 1);
        if (copy) {
            FuzzReached();
            FreeMemory(copy);
        }
    }
    FuzzEndRun();
    return 0;
}
