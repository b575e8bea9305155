// Hand-written layout records for the layout editor's tests: windows with
// their instruments, icon sets, instrument defaults and configuration chunks,
// and the chunks put in place of the engine's (the engine's own blocks are
// kept, so that what still points into them stays readable).
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "editors/layout/layout_records.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/views.h"
#include "engine/shell_services.h"

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, int v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
inline void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A window record {2, 123 + 20 n, view record, instruments}: the geometry
// given, its terms the same, no pictures, key table kept, chain end.
inline Bytes WindowRecord(int flags = 0, int iconSet = -1, int hw = 20, int hh = 10, int cx = 40, int cy = 30,
                          const std::vector<Bytes>& instruments = {}) {
    struct {
        int flags, iconSet, hw, hh, cx, cy;
        const std::vector<Bytes>& instruments;
    } s{flags, iconSet, hw, hh, cx, cy, instruments};
    Bytes r;
    Put16(r, 2);
    Put16(r, int(123 + 20 * s.instruments.size()));
    Bytes v(119, 0);
    auto at = [&](int offset, int value) { v[size_t(offset)] = uint8_t(value), v[size_t(offset) + 1] = uint8_t(value >> 8); };
    at(0, s.hw), at(2, s.hh), at(4, s.cx), at(6, s.cy);
    at(91, s.flags);
    at(93, -1);             // no screen-layout picture
    at(95, s.iconSet);
    at(97, -2);             // key table kept
    at(105, -1);            // chain end
    at(107, int(s.instruments.size()));
    at(109, s.hw), at(111, s.hh), at(113, s.cx), at(115, s.cy);
    at(117, -1);            // no window picture
    r.insert(r.end(), v.begin(), v.end());
    for (const Bytes& i : s.instruments) r.insert(r.end(), i.begin(), i.end());
    return r;
}

// An instrument {x, y, width, height, kind, variable, value 0, style 0}.
inline Bytes Instrument(int x, int y, int w, int h, int kind, int variable) {
    Bytes r;
    Put16(r, x), Put16(r, y), Put16(r, w), Put16(r, h), Put16(r, kind), Put16(r, variable);
    Put32(r, 0), Put32(r, 0);
    return r;
}

// An icon {x, y, width, height, commands 0, main, 0, 0}.
inline Bytes Icon(int x, int y, int w, int h, uint32_t main) {
    Bytes r;
    Put16(r, x), Put16(r, y), Put16(r, w), Put16(r, h);
    Put32(r, 0), Put32(r, main), Put32(r, 0), Put32(r, 0);
    return r;
}

// An icon set: the background icon of a new set (rectangle 0; the main
// button raises event 0, function code 50; the second event 13, function
// code 285), then the icons.
inline Bytes IconSet(const std::vector<Bytes>& icons) {
    Bytes r;
    Put16(r, 3), Put16(r, int(30 + 24 * icons.size())), Put16(r, int(1 + icons.size()));
    Put16(r, 0), Put16(r, 0), Put16(r, 0), Put16(r, 0);
    Put32(r, 0), Put32(r, 0x46000032), Put32(r, 0x4600011D), Put32(r, 0);
    for (const Bytes& i : icons) r.insert(r.end(), i.begin(), i.end());
    return r;
}

struct DefaultEntry {
    int variable;
    uint32_t value, style;
};
// Instrument defaults {16, 6 + 10 n, entries, -1}.
inline Bytes Defaults(std::initializer_list<DefaultEntry> entries) {
    Bytes r;
    Put16(r, 16), Put16(r, int(6 + 10 * entries.size()));
    for (const DefaultEntry& e : entries) Put16(r, e.variable), Put32(r, e.value), Put32(r, e.style);
    Put16(r, -1);
    return r;
}

// A configuration chunk: a 256-byte header, the records, the end mark.
inline Bytes Chunk(std::initializer_list<Bytes> records) {
    Bytes c(256, 0);
    std::memcpy(c.data(), "CNFG", 4);
    for (const Bytes& r : records) c.insert(c.end(), r.begin(), r.end());
    Put16(c, -1), Put16(c, 4);
    return c;
}

inline uint8_t* BlockOf(const Bytes& bytes, int32_t capacity) {
    auto* b = static_cast<uint8_t*>(AllocMemory(capacity));
    std::memset(b, 0, size_t(capacity));
    std::memcpy(b, bytes.data(), bytes.size());
    return b;
}

// The chunks in place of the configuration's and the preferences', `spare`
// bytes free behind each, indexed, window 1 the main and current view.
inline void InstallChunks(const Bytes& config, const Bytes& prefs, int32_t spare = 512) {
    gLayoutBlockUsed = int32_t(config.size());
    gLayoutBlockCapacity = gLayoutBlockUsed + spare;
    gLayoutBlock = BlockOf(config, gLayoutBlockCapacity);
    gConfigBlockUsed = int32_t(prefs.size());
    gConfigBlockCapacity = gConfigBlockUsed + spare;
    gConfigBlock = BlockOf(prefs, gConfigBlockCapacity);
    gMainViewNumber = 1;
    gCurrentViewNumber = 1;
    IndexLayoutRecords();
}
