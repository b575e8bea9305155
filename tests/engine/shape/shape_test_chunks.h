// Builders of small shapes and shape chunks for the shape tests, and the
// set-up that puts a chunk into gShapeBlock.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/shape/name_table.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"

namespace shapetest {

using Bytes = std::vector<uint8_t>;

inline void PutU16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutI32(Bytes& b, int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// A shape as a run of sections; end() adds the end mark.
struct Shape {
    Bytes b;
    Shape& section(int16_t type, const Bytes& data) {
        PutU16(b, static_cast<uint16_t>(type));
        PutU16(b, static_cast<uint16_t>(4 + data.size()));
        b.insert(b.end(), data.begin(), data.end());
        return *this;
    }
    Shape& words(int16_t type, std::initializer_list<uint16_t> w) {
        Bytes d;
        for (uint16_t v : w) PutU16(d, v);
        return section(type, d);
    }
    Shape& size(int32_t x, int32_t y, int32_t z) {
        Bytes d;
        PutI32(d, x), PutI32(d, y), PutI32(d, z);
        return section(SHAPE_SECTION_SIZE, d);
    }
    Bytes end() const {
        Bytes r = b;
        PutU16(r, 0xFFFF);
        return r;
    }
};

// The empty group shape: {0 points, 0 cells} and a size.
inline Bytes GroupShape() { return Shape().words(0, {0, 0}).size(10000, 10000, 10000).end(); }

// A single triangle over the corners 0, 1, 2 with the given colour.
inline Bytes Triangle(uint8_t colour) {
    Shape s;
    s.words(SHAPE_SECTION_EDGES, {3, 0, 1, 1, 2, 2, 0});
    Bytes facets;
    PutU16(facets, 1);
    facets.push_back(3), facets.push_back(0), PutU16(facets, 1);
    PutU16(facets, 0), PutU16(facets, 1), PutU16(facets, 2);
    s.section(SHAPE_SECTION_FACETS, facets);
    s.section(SHAPE_SECTION_COLOURS, {colour});
    return s.size(1000, 1000, 1000).end();
}

// A chunk: header (banner, tag "SHAP", version 5.10), the shapes, the list
// end, and a name table with one group per named shape.
struct Chunk {
    std::vector<Bytes> shapes;
    std::vector<std::pair<int, std::string>> names;  // slot, name
    int32_t counter = 3;
    Chunk& add(const Bytes& shape, const char* name = nullptr) {
        if (name) names.push_back({static_cast<int>(shapes.size()) - 1, name});
        shapes.push_back(shape);
        return *this;
    }
    Bytes build() const {
        Bytes b(256, 0);
        std::memcpy(b.data(), kChunkBanner, sizeof kChunkBanner);
        std::memcpy(b.data() + 244, "SHAP", 4);
        StoreI32(b.data(), 250, counter);
        b[254] = 5, b[255] = 10;
        for (const Bytes& s : shapes) b.insert(b.end(), s.begin(), s.end());
        PutU16(b, 0xFFFF);
        StoreI32(b.data(), 240, static_cast<int32_t>(b.size()));
        PutU16(b, 0xFFFF);
        for (const auto& [slot, name] : names) {
            PutU16(b, 1), PutU16(b, 38), PutU16(b, static_cast<uint16_t>(slot));
            char field[32] = {};
            std::strncpy(field, name.c_str(), 31);
            b.insert(b.end(), field, field + 32);
            PutU16(b, 0xFFFF);
        }
        PutU16(b, 0xFFFF);
        return b;
    }
};

// Puts a chunk into gShapeBlock with `spare` free bytes behind it and indexes it.
inline void UseAsWorldShapes(const Bytes& chunk, int32_t spare = 4096) {
    FreeMemory(gShapeBlock);
    gShapeBlockCapacity = static_cast<int32_t>(chunk.size()) + spare;
    gShapeBlock = static_cast<uint8_t*>(AllocMemory(gShapeBlockCapacity));
    std::memcpy(gShapeBlock, chunk.data(), chunk.size());
    gShapeBlockUsed = static_cast<int32_t>(chunk.size());
    IndexShapeBlock();
}

inline Bytes WorldShapes() { return Bytes(gShapeBlock, gShapeBlock + gShapeBlockUsed); }

// The stored bytes of world shape n.
inline Bytes WorldShape(int32_t n) {
    IndexShapeBlock();
    uint8_t* s = gShapeRecordIndex[n];
    if (!s) return {};
    return Bytes(s, s + ShapeStoredLength(s, gShapeBlock + gShapeBlockUsed));
}

// The name of world shape n ("" when it has none).
inline std::string WorldShapeName(int32_t n) {
    IndexShapeBlock();
    uint8_t* r = NameTableFind(gShapeNameTable, gShapeBlock + gShapeBlockUsed, static_cast<uint16_t>(n),
                               NAME_KIND_SHAPE);
    return r ? std::string(reinterpret_cast<const char*>(r + T_SHAPENAME::kName)) : std::string();
}

}  // namespace shapetest
