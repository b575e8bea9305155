// Sounds: the bytes are the sound member of the sample world, which is
// opened; its first sounds are started through the sound device and mixed.
#include <cstdint>
#include <vector>

#include "devices/builtin_devices.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "fuzz/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartEngine();
    if (FuzzOpenSampleWith(".SND", data, size)) {
        FuzzReached();
        for (uint8_t program = 1; program <= 4; ++program) {
            uint8_t midi[] = {5, uint8_t(0xC0 | program), program, uint8_t(0x90 | program), uint8_t(40 + 12 * program), 100};
            CallDeviceOp(DEVCLASS_SOUND, gCurrentSoundDevice, 3, midi);
        }
        std::vector<int16_t> out(2 * 4096);
        SoundDeviceMix(out.data(), 4096);
    }
    FuzzEndRun();
    return 0;
}
