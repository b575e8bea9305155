// Sound chunks and records built byte by byte for the sound editor's tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/storage/chunk_file.h"

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, int v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
inline void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A chunk header with the name table at `names` (0 none).
inline Bytes SoundHeader(uint32_t names) {
    Bytes c(256, 0);
    std::memcpy(c.data(), kChunkBanner, sizeof kChunkBanner);
    StoreU32(c.data(), 240, names);
    std::memcpy(&c[244], "SOUN", 4);
    c[254] = 5, c[255] = 10;
    return c;
}

// A record {format, length, rate code, 0, device word 3, samples}.
inline Bytes Record8(std::initializer_list<int> samples, uint8_t code) {
    Bytes r;
    Put16(r, 0), Put32(r, uint32_t(12 + samples.size()));
    r.push_back(code), r.push_back(0), Put32(r, 3);
    for (int s : samples) r.push_back(uint8_t(int8_t(s)));
    return r;
}
inline Bytes Record16(std::initializer_list<int> samples, uint8_t code) {
    Bytes r;
    Put16(r, 1), Put32(r, uint32_t(12 + 2 * samples.size()));
    r.push_back(code), r.push_back(0), Put32(r, 3);
    for (int s : samples) Put16(r, s);
    return r;
}

// A name group {6, 38, slot, name[32]} and its end.
inline Bytes NameGroup(int slot, const std::string& name) {
    Bytes b;
    Put16(b, 6), Put16(b, 38), Put16(b, slot);
    Bytes field(32, 0);
    std::memcpy(field.data(), name.data(), name.size());
    b.insert(b.end(), field.begin(), field.end());
    Put16(b, 0xFFFF);
    return b;
}

// Slot 0 at 256: 8-bit {1, 2, 3, -4, -5} at '@' named "Bell" (17 bytes);
// slot 1 at 273: 16-bit {100, -200} at '4', unnamed (16 bytes); slot 2 at
// 289: four silent 8-bit samples named "__EMPTY" (16 bytes); the list end at
// 305; the name table at 307: -1, the "__EMPTY" group, the "Bell" group,
// 0xFFFF. 391 bytes.
inline Bytes SampleSoundChunk() {
    Bytes c = SoundHeader(307);
    for (const Bytes& r : {Record8({1, 2, 3, -4, -5}, '@'), Record16({100, -200}, '4'), Record8({0, 0, 0, 0}, '@')})
        c.insert(c.end(), r.begin(), r.end());
    Put16(c, 0xFFFF);
    Put16(c, 0xFFFF);
    for (const Bytes& g : {NameGroup(2, "__EMPTY"), NameGroup(0, "Bell")}) c.insert(c.end(), g.begin(), g.end());
    Put16(c, 0xFFFF);
    return c;
}
