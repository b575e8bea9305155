// Built-in functions on a fuzzed world: the first byte gives the number of
// calls (up to 31), each call five bytes {uint16 function number (taken
// modulo 352), int16 event value, byte user}; the bytes after the calls, when
// there are any, are the world member of the sample world (else the sample
// world itself). The world is opened and stepped once, the calls run (the
// camera, viewpoint, plan-view and object functions read the world's
// viewpoint records and objects), and one more frame is drawn.
//
// Left out: function 62, which ends the process, and the File commands
// (304-335) and the usage file (59), which write and open files of the
// engine's home folder.
#include <cstdint>

#include "engine/core/events.h"
#include "engine/core/config.h"
#include "engine/core/world_db.h"
#include "fuzz/fuzz_engine.h"

namespace {

bool LeftOut(uint32_t n) { return n == 62 || n == 59 || (n >= 304 && n <= 335); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartEngine();
    FuzzSource in(data, size);
    struct Call {
        uint32_t n;
        int16_t value;
        int16_t user;
    } calls[31];
    int count = in.Byte() & 31;
    for (int i = 0; i < count; ++i) {
        uint32_t n = (uint32_t(in.Byte()) | uint32_t(in.Byte()) << 8) % uint32_t(kFunctionCount);
        int16_t value = int16_t(uint16_t(in.Byte()) | uint16_t(in.Byte()) << 8);
        static constexpr int16_t kUsers[4] = {0, 1, 2, 40};
        calls[i] = {n, value, kUsers[in.Byte() & 3]};
    }
    FuzzBytes world = in.Rest();
    bool opened = world.empty() ? FuzzOpenSampleWith(".WLD", FuzzSampleMember(".WLD").data(), FuzzSampleMember(".WLD").size())
                                : FuzzOpenSampleWith(".WLD", world.data(), world.size());
    if (opened) {
        FuzzReached();
        FuzzRunFrames(1);
        for (int i = 0; i < count; ++i) {
            if (LeftOut(calls[i].n)) continue;
            gCurrentUser = calls[i].user;
            gPickedObject = calls[i].value;
            DispatchFunctionCode(FunctionCode(calls[i].n));
        }
        gCurrentUser = gLocalUser;
        FuzzRunFrames(1);
    }
    FuzzEndRun();
    return 0;
}
