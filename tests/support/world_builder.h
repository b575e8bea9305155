// Small hand-built worlds for the tests: attribute records and shape sections
// as bytes, objects laid out as the world stores them, shapes put into the
// shape block and the object tree put into the world block.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"

namespace worldtest {

using Bytes = std::vector<uint8_t>;

inline Bytes I16s(std::initializer_list<int> values) {
    Bytes b;
    for (int v : values) b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
    return b;
}
inline Bytes I32s(std::initializer_list<int32_t> values) {
    Bytes b(values.size() * 4);
    size_t i = 0;
    for (int32_t v : values) StoreI32(b.data(), 4 * i++, v);
    return b;
}
inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}
// An attribute record: type, length, payload.
inline Bytes Attr(int type, const Bytes& payload) {
    Bytes r(4, 0);
    StoreI16(r.data(), 0, int16_t(type));
    StoreU16(r.data(), 2, uint16_t(4 + payload.size()));
    r.insert(r.end(), payload.begin(), payload.end());
    return r;
}
// A shape section: type, length, data.
inline Bytes Section(int type, const Bytes& data) { return Cat({I16s({type, int(4 + data.size())}), data}); }

// ROTATIONS: current angles, initial angles, 2 bytes, pivot.
inline Bytes Rotations(int x, int y, int z, std::array<int32_t, 3> pivot = {0, 0, 0}) {
    return Attr(ATTR_ROTATIONS, Cat({I16s({x, y, z, x, y, z, 0}), I32s({pivot[0], pivot[1], pivot[2]})}));
}

struct Obj {
    int number;
    std::array<int32_t, 3> position = {0, 0, 0};
    std::array<int32_t, 3> size = {0, 0, 0};
    int16_t shape = -1;
    std::vector<Bytes> attrs = {};
    std::vector<Obj> children = {};
    uint32_t flagsA = 0;
};

// Lays an object out as the world stores it: header, records, end word, then
// its children's subtrees one after another.
inline Bytes Layout(const Obj& o) {
    Bytes run(OBJ_HEADER_SIZE, 0);
    StoreU16(run.data(), ATTRHEAD_LENGTH, OBJ_HEADER_SIZE);
    StoreI16(run.data(), OBJ_NUMBER, int16_t(o.number));
    StoreI16(run.data(), OBJ_SHAPE, o.shape);
    StoreU32(run.data(), OBJ_FLAGS_A, o.flagsA);
    for (int i = 0; i < 3; ++i) {
        StoreI32(run.data(), OBJ_POSITION + 4 * i, o.position[i]);
        StoreI32(run.data(), OBJ_SIZE + 4 * i, o.size[i]);
    }
    for (const Bytes& a : o.attrs) run.insert(run.end(), a.begin(), a.end());
    run.push_back(0xFF);
    run.push_back(0xFF);
    if (!o.children.empty()) StoreI32(run.data(), OBJ_CHILD, int32_t(run.size()));
    std::vector<Bytes> subs;
    for (const Obj& c : o.children) subs.push_back(Layout(c));
    for (size_t i = 0; i < subs.size(); ++i) {
        if (i + 1 < subs.size()) StoreI32(subs[i].data(), OBJ_SIBLING, int32_t(subs[i].size()));
        run.insert(run.end(), subs[i].begin(), subs[i].end());
    }
    return run;
}

// Shapes 0, 1, ... into the shape block (shape -1 is an empty placeholder),
// indexed.
inline void LoadShapes(const std::vector<Bytes>& shapes) {
    Bytes chunk(256, 0);
    chunk.insert(chunk.end(), gEmptySlotShape, gEmptySlotShape + kEmptySlotShapeSize);
    for (const Bytes& s : shapes) {
        chunk.insert(chunk.end(), s.begin(), s.end());
        chunk.push_back(0xFF), chunk.push_back(0xFF);
    }
    chunk.push_back(0xFF), chunk.push_back(0xFF);
    gShapeBlock = static_cast<uint8_t*>(AllocMemory(int32_t(chunk.size())));
    std::memcpy(gShapeBlock, chunk.data(), chunk.size());
    gShapeBlockUsed = gShapeBlockCapacity = int32_t(chunk.size());
    IndexShapeBlock();
}

// Puts the tree into the world block (behind a chunk header), followed by the
// root's siblings (the movable objects of the top level), and resets it for a
// run; returns the root's header.
inline uint8_t* LoadWorld(const Obj& root, const std::vector<Obj>& topLevel = {}) {
    Bytes objects = Layout(root);
    for (const Obj& o : topLevel) {
        size_t previous = objects.size();
        Bytes sub = Layout(o);
        objects.insert(objects.end(), sub.begin(), sub.end());
        // The sibling link of the last object of the chain so far.
        size_t last = 0;
        while (LoadI32(objects.data() + last, OBJ_SIBLING) != 0) last += size_t(LoadI32(objects.data() + last, OBJ_SIBLING));
        StoreI32(objects.data() + last, OBJ_SIBLING, int32_t(previous - last));
    }
    int32_t size = int32_t(256 + objects.size());
    gWorldBlock = static_cast<uint8_t*>(AllocMemory(size));
    gWorldBlockCapacity = gWorldBlockUsed = size;
    std::memcpy(gWorldBlock + 256, objects.data(), objects.size());
    ResetWorldForRun(gWorldBlock + 256, gShapeBlock ? gShapeBlock + 256 : nullptr);
    return gWorldBlock + 256;
}

// The tree as LoadWorld puts it, in a block with `room` bytes to grow in
// place (so that edits do not move it and the run-time links stay byte for
// byte), behind the chunk header the world block had before, without a
// record list; reset for a run.
inline void LoadWorldWithRoom(const Obj& root, int32_t room) {
    const Bytes header(gWorldBlock, gWorldBlock + kChunkHeaderSize);
    LoadWorld(root);
    auto* roomy = static_cast<uint8_t*>(AllocMemory(gWorldBlockUsed + room));
    std::memcpy(roomy, gWorldBlock, size_t(gWorldBlockUsed));
    FreeMemory(gWorldBlock);
    gWorldBlock = roomy;
    gWorldBlockCapacity = gWorldBlockUsed + room;
    std::memcpy(gWorldBlock, header.data(), kChunkHeaderSize);
    StoreI32(gWorldBlock, CHUNK_STAMP_OFFSET, 0);
    StoreI32(gWorldBlock, CHUNK_TABLE_OFFSET, 0);
    gWorldRecordList = nullptr;
    ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock ? gShapeBlock + kChunkHeaderSize : nullptr);
}

// The object headers of the world block's tree (offsets from the root).
inline void CollectHeaders(const uint8_t* base, size_t at, std::vector<size_t>* out) {
    for (size_t o = at;;) {
        out->push_back(o);
        int32_t child = LoadI32(base + o, OBJ_CHILD);
        if (child > 0) CollectHeaders(base, o + size_t(child), out);
        int32_t sibling = LoadI32(base + o, OBJ_SIBLING);
        if (sibling <= 0) return;
        o += size_t(sibling);
    }
}

// Puts an attribute record at the end of an object's records in the loaded
// world block; every link that jumps over the new bytes grows by their size,
// and the world is reset for running.
inline void InsertAttribute(int number, const Bytes& record) {
    uint8_t* root = gWorldBlock + kChunkHeaderSize;
    std::vector<size_t> headers;
    CollectHeaders(root, 0, &headers);
    size_t at = SIZE_MAX;
    for (size_t h : headers)
        if (LoadI16(root + h, OBJ_NUMBER) == number) {
            at = h + OBJ_HEADER_SIZE;
            while (LoadI16(root + at, ATTRHEAD_TYPE) >= 0) at += LoadU16(root + at, ATTRHEAD_LENGTH);
        }
    ASSERT_NE(at, SIZE_MAX) << "no object " << number;
    for (size_t h : headers)
        for (int link : {OBJ_CHILD, OBJ_SIBLING}) {
            int32_t l = LoadI32(root + h, link);
            if (l > 0 && h < at && h + size_t(l) > at) StoreI32(root + h, link, l + int32_t(record.size()));
        }
    Bytes block(gWorldBlock, gWorldBlock + gWorldBlockUsed);
    block.insert(block.begin() + long(kChunkHeaderSize + at), record.begin(), record.end());
    // The typed-record list behind the objects moves with them.
    int32_t table = LoadI32(block.data(), CHUNK_TABLE_OFFSET);
    if (table > int32_t(kChunkHeaderSize + at)) table += int32_t(record.size());
    StoreI32(block.data(), CHUNK_TABLE_OFFSET, table);
    FreeMemory(gWorldBlock);
    gWorldBlock = static_cast<uint8_t*>(AllocMemory(int32_t(block.size())));
    std::memcpy(gWorldBlock, block.data(), block.size());
    gWorldBlockUsed = gWorldBlockCapacity = int32_t(block.size());
    if (gWorldRecordList) gWorldRecordList = gWorldBlock + table;
    ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
}

// A typed-record list: groups of one name record {kind, 38, number, name}.
inline Bytes NameList(const std::vector<std::tuple<int, int, std::string>>& names) {
    Bytes list = I16s({-1});
    for (const auto& [kind, number, name] : names) {
        Bytes r = I16s({kind, 38, number});
        r.resize(38, 0);
        std::memcpy(r.data() + 6, name.data(), std::min<size_t>(name.size(), 32));
        list = Cat({list, r, I16s({-1})});
    }
    return Cat({list, I16s({-1})});
}

// An engine block holding `chunk` (a chunk header and data) with `list`
// behind it, named at header +240.
inline uint8_t* WithNames(Bytes chunk, const Bytes& list, int32_t* used) {
    chunk.resize(std::max<size_t>(chunk.size(), 256), 0);
    StoreI32(chunk.data(), 240, int32_t(chunk.size()));
    chunk.insert(chunk.end(), list.begin(), list.end());
    auto* block = static_cast<uint8_t*>(AllocMemory(int32_t(chunk.size())));
    std::memcpy(block, chunk.data(), chunk.size());
    *used = int32_t(chunk.size());
    return block;
}

}  // namespace worldtest
