// Compiled programs in hand-built worlds: program text compiled with its
// names record, frames of object programs run by the scheduler, the run
// status read back from the failure report the way the user sees it, and the
// variables read from the byte code stored in the world.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_routines.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/world_db.h"
#include "engine/kpl/kpl_compiler.h"
#include "engine/kpl/kpl_scheduler.h"
#include "engine/kpl/kpl_values.h"
#include "tests/support/world_builder.h"

namespace kpltest {

using worldtest::Bytes;

// Stops the engine a test started when it goes out of scope: its exit
// routines unload the device libraries, whose slots the next start needs.
struct EngineStop {
    ~EngineStop() { RunExitRoutines(); }
};

struct Compiled {
    Bytes code;
    Bytes names;
};

inline Compiled Compile(const std::string& text) {
    Compiled c{Bytes(16384), Bytes(1024)};
    int32_t n = CompileKpl(text.data(), int32_t(text.size()), c.code.data(), int32_t(c.code.size()), nullptr, 0,
                           c.names.data(), int32_t(c.names.size()));
    EXPECT_GT(n, 0) << text << "\nerror " << -n << " at " << gKplCompileErrorOffset;
    c.code.resize(n > 0 ? size_t(n) : 0);
    return c;
}

// The status of the first line of the failure report, which names the
// failing object by its number; 1 (and a test failure) for another text.
inline int16_t ReportedStatus(int object) {
    std::string report = gKplErrorText;
    std::string line = report.substr(0, report.find('\r'));
    for (int s = 1; s < kKplErrorMessageCount; ++s)
        if (line == FormatChecked(Msg(250), {KplStatusText(int16_t(-s)), object})) return int16_t(-s);
    // A position or size the object's attributes keep fixed: the read-only
    // status, said more closely.
    for (int32_t message : {int32_t(MSG_KPL_POSITION_FIXED), int32_t(MSG_KPL_SIZE_FIXED)})
        if (line == FormatChecked(Msg(250), {Msg(message), object})) return KPLERR_READ_ONLY;
    ADD_FAILURE() << "report: " << report;
    return 1;
}

// Runs `frames` frames of the world's programs; the status of the first
// failure reported, 0 when none (`object` is the object expected to fail).
inline int16_t RunFrames(int frames, int object) {
    int16_t failed = 0;
    for (int f = 0; f < frames; ++f) {
        gKplErrorTextReady = 0;
        RunObjectPrograms(GetObjectHeader(0));
        if (gKplErrorTextReady && !failed) failed = ReportedStatus(object);
    }
    return failed;
}

// A main variable of `object`'s stored program by the name it has in
// `names`, "name[i]" for an element: the stored bytes, sign-extended (fixed
// as its raw value).
inline int32_t Variable(uint32_t object, const Bytes& names, std::string name) {
    int32_t index = 0;
    if (size_t b = name.find('['); b != std::string::npos) {
        index = std::stoi(name.substr(b + 1));
        name = name.substr(0, b);
    }
    int32_t number = -1;
    for (int32_t e = 0; e < LoadU16(names.data(), KPLNAMES_COUNT); ++e) {
        const uint8_t* entry = names.data() + KPLNAMES_ENTRIES + KPLNAMES_ENTRY_SIZE * e;
        if (name == reinterpret_cast<const char*>(entry + 1)) number = entry[0];
    }
    const uint8_t* code = GetObjectAttr(object, ATTR_PROGRAM) + 4;
    if (number < 0 || code[0] != KPLOP_DEFVAR) {
        ADD_FAILURE() << "no variable " << name;
        return 0;
    }
    const uint8_t* frame = code + 4;
    uint8_t type = frame[3 * number];
    const uint8_t* data = frame + LoadI16(frame, 3 * number + 1) + ((type & kKplStoreScalar) ? 0 : 2);
    int32_t size = KplElementSize(type);
    data += size * index;
    bool isUnsigned = type & kKplStoreUnsigned;
    switch (size) {
        case 1: return isUnsigned ? data[0] : int8_t(data[0]);
        case 2: return isUnsigned ? LoadU16(data, 0) : LoadI16(data, 0);
        default: return LoadI32(data, 0);
    }
}

}  // namespace kpltest
