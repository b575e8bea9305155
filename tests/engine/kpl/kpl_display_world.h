// The small world the display, console, string and query built-ins run in:
// the engine started on the shipped files, the program under test as object
// 1's program beside other objects, a chain of views with instruments laid
// out in an engine block as the configuration holds them, and the bytes of a
// program's array variables.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/run/background.h"
#include "engine/shell_services.h"
#include "tests/engine/kpl/kpl_world_programs.h"
#include "tests/support/world_builder.h"

namespace kpltest {

using worldtest::Attr;
using worldtest::Obj;

// Object 1 runs `source`; `oneAttrs` are its other records, `others` further
// objects under the root, `rootAttrs` the root's records.
inline Compiled LoadProgramWorld(const std::string& source, std::vector<Bytes> rootAttrs = {},
                                 std::vector<Bytes> oneAttrs = {}, std::vector<Obj> others = {}) {
    Compiled program = Compile(source);
    oneAttrs.insert(oneAttrs.begin(), Attr(ATTR_PROGRAM, program.code));
    others.insert(others.begin(), Obj{1, {}, {}, -1, oneAttrs});
    worldtest::LoadWorld(Obj{0, {}, {}, -1, rootAttrs, others});
    return program;
}

// A program of a table of cases: the run status it ends with (0 none), the
// variables it leaves, checks of the engine state afterwards, and changes
// made to the world before it runs.
struct ProgramCase {
    const char* name;
    const char* source;
    int16_t status;
    std::vector<std::pair<const char*, int32_t>> vars = {};
    std::function<void()> check = nullptr;
    std::function<void()> setup = nullptr;
};

// One view of the chain: its rectangle words, flags, next view, viewpoint
// and instruments {x, y, width, height, kind, variable}.
struct ViewSpec {
    int16_t halfWidth, halfHeight, centreX, centreY;
    uint16_t flags = 0;
    int16_t next = -1;
    int16_t viewpoint = 0;
    std::vector<std::array<int, 6>> instruments = {};
};

// Views 1.. of the table, in an engine block laid out as configuration
// entries; view 1 is the main and current view.
inline void InstallViews(const std::vector<ViewSpec>& views) {
    size_t total = 0;
    for (const ViewSpec& v : views) total += 4 + kViewRecordSize + kInstrumentRecordSize * v.instruments.size();
    auto* block = static_cast<uint8_t*>(AllocMemory(int32_t(total)));
    uint8_t* at = block;
    for (size_t n = 0; n < views.size(); ++n) {
        const ViewSpec& v = views[n];
        int32_t length = int32_t(4 + kViewRecordSize + kInstrumentRecordSize * v.instruments.size());
        StoreI16(at, 0, CFG_VIEW);
        StoreI16(at, 2, int16_t(length));
        uint8_t* r = at + 4;
        const int16_t words[4] = {v.halfWidth, v.halfHeight, v.centreX, v.centreY};
        for (int i = 0; i < 4; ++i) {
            StoreI16(r, size_t(2 * i), words[i]);
            StoreI16(r, size_t(VIEWREC_INITIAL + 2 * i), words[i]);
        }
        StoreI16(r, VIEWREC_ASPECT_X, 0x4000);
        StoreI16(r, VIEWREC_ASPECT_Y, 0x4000);
        StoreI16(r, VIEWREC_SCALE, 8192);
        StoreU16(r, VIEWREC_FLAGS, v.flags);
        StoreI16(r, VIEWREC_PICTURE_SLOT, -1);
        StoreI16(r, VIEWREC_ICON_SET, -2);
        StoreI16(r, VIEWREC_KEY_TABLE, -2);
        StoreI16(r, VIEWREC_VIEWPOINT, v.viewpoint);
        StoreI16(r, VIEWREC_NEXT, v.next);
        StoreU16(r, VIEWREC_INSTRUMENT_COUNT, uint16_t(v.instruments.size()));
        StoreI16(r, VIEWREC_BACKDROP, -1);
        for (size_t i = 0; i < v.instruments.size(); ++i) {
            uint8_t* ins = r + VIEWREC_INSTRUMENTS + kInstrumentRecordSize * i;
            const auto& [x, y, w, h, kind, variable] = v.instruments[i];
            StoreI16(ins, INSTR_X, int16_t(x));
            StoreI16(ins, INSTR_Y, int16_t(y));
            StoreI16(ins, INSTR_WIDTH, int16_t(w));
            StoreI16(ins, INSTR_HEIGHT, int16_t(h));
            StoreU16(ins, INSTR_KIND, uint16_t(kind));
            StoreU16(ins, INSTR_VARIABLE, uint16_t(variable));
        }
        ComputeViewRect(r);
        gViewTable[n + 1] = r;
        at += length;
    }
    gViewCount = int32_t(views.size()) + 1;
    gMainViewNumber = 1;
    gCurrentViewNumber = 1;
    gCurrentViewEntry = gViewTable[1];
    std::memcpy(gCurrentView, gViewTable[1], kViewRecordSize);
}

// Instrument i of view `view`.
inline uint8_t* InstrumentRecord(int view, int i) {
    return ViewRecord(view) + VIEWREC_INSTRUMENTS + kInstrumentRecordSize * i;
}

// The bytes of a main array variable of `object`'s stored program.
inline Bytes ArrayBytes(uint32_t object, const Bytes& names, const std::string& name) {
    int32_t number = -1;
    for (int32_t e = 0; e < LoadU16(names.data(), KPLNAMES_COUNT); ++e) {
        const uint8_t* entry = names.data() + KPLNAMES_ENTRIES + KPLNAMES_ENTRY_SIZE * e;
        if (name == reinterpret_cast<const char*>(entry + 1)) number = entry[0];
    }
    const uint8_t* code = GetObjectAttr(object, ATTR_PROGRAM) + 4;
    const uint8_t* frame = code + 4;
    if (number < 0 || (frame[3 * number] & kKplStoreScalar)) {
        ADD_FAILURE() << "no array " << name;
        return {};
    }
    const uint8_t* at = frame + LoadI16(frame, 3 * number + 1);
    int32_t count = LoadI16(at, 0);
    return Bytes(at + 2, at + 2 + count * KplElementSize(frame[3 * number]));
}

// The text of a char array: its bytes up to the first NUL.
inline std::string ArrayText(uint32_t object, const Bytes& names, const std::string& name) {
    Bytes b = ArrayBytes(object, names, name);
    return std::string(b.begin(), std::find(b.begin(), b.end(), uint8_t(0)));
}

}  // namespace kpltest
