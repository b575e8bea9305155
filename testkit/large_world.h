// A world of many objects for the editing tests and benchmarks: the root,
// a subtree of `subtree` objects (its top has number `top`) among groups of
// other objects, every object named. Objects are laid out as the world stores
// them (each header, its end word, then its children's runs); the names form
// one group each in the record list, in the order of the object numbers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/shape/name_table.h"

namespace worldtest {

struct LargeWorld {
    std::vector<uint8_t> objects;  // the tree, from the root's header on
    std::vector<uint8_t> names;    // the record list
    int16_t top = 0;               // the subtree's top object
};

namespace large_world_detail {

constexpr int32_t kGroupSize = 10;  // a group: one object holding nine
constexpr int32_t kNameRecordSize = 38;
constexpr int32_t kNameText = 6;
constexpr int32_t kNameTextSize = 32;

struct Node {
    int16_t number;
    std::vector<int32_t> children;  // node indexes
};

inline void Lay(const std::vector<Node>& nodes, int32_t at, std::vector<uint8_t>* out) {
    const size_t start = out->size();
    out->resize(start + OBJ_HEADER_SIZE + 2, 0);
    uint8_t* h = out->data() + start;
    StoreU16(h, ATTRHEAD_LENGTH, OBJ_HEADER_SIZE);
    StoreI16(h, OBJ_NUMBER, nodes[size_t(at)].number);
    StoreI16(h, OBJ_SHAPE, -1);
    const int32_t size = at == 0 ? 1 << 24 : 1000;
    for (int i = 0; i < 3; ++i) StoreI32(h, size_t(OBJ_SIZE + 4 * i), size);
    StoreU16(h, OBJ_HEADER_SIZE, 0xFFFF);
    size_t previous = 0;
    for (size_t k = 0; k < nodes[size_t(at)].children.size(); ++k) {
        const size_t child = out->size();
        if (k == 0) StoreI32(out->data() + start, OBJ_CHILD, int32_t(child - start));
        else StoreI32(out->data() + previous, OBJ_SIBLING, int32_t(child - previous));
        Lay(nodes, nodes[size_t(at)].children[k], out);
        previous = child;
    }
}

}  // namespace large_world_detail

// `total` objects with the root; the subtree's numbers are scattered over the
// world when `scatter` is set (its names then lie among the others'), else
// they are 1 to subtree.
inline LargeWorld MakeLargeWorld(int32_t total, int32_t subtree, bool scatter) {
    using namespace large_world_detail;
    std::vector<int16_t> numbers;
    for (int32_t n = 1; n < total; ++n) numbers.push_back(int16_t(n));
    if (scatter) std::shuffle(numbers.begin(), numbers.end(), std::mt19937(7));
    std::vector<Node> nodes{{0, {}}};
    size_t next = 0;
    auto add = [&](int32_t parent) {
        nodes.push_back({numbers[next++], {}});
        const int32_t index = int32_t(nodes.size() - 1);
        nodes[size_t(parent)].children.push_back(index);
        return index;
    };
    // Groups under `parent` until `count` objects are placed.
    auto groups = [&](int32_t parent, int32_t count) {
        int32_t group = -1;
        for (int32_t k = 0; k < count; ++k) {
            if (k % kGroupSize == 0) group = add(parent);
            else add(group);
        }
    };
    const int32_t others = total - 1 - subtree;
    groups(0, others / 2);
    const int32_t top = add(0);
    groups(top, subtree - 1);
    groups(0, others - others / 2);

    LargeWorld w;
    w.top = nodes[size_t(top)].number;
    Lay(nodes, 0, &w.objects);
    // The record list: no world-level records, then one group per object.
    std::vector<int16_t> named(numbers.begin(), numbers.end());
    std::sort(named.begin(), named.end());
    w.names = {0xFF, 0xFF};
    for (int16_t n : named) {
        uint8_t r[kNameRecordSize + 2] = {};
        StoreI16(r, 0, NAME_KIND_OBJECT);
        StoreU16(r, 2, kNameRecordSize);
        StoreI16(r, 4, n);
        std::snprintf(reinterpret_cast<char*>(r + kNameText), kNameTextSize, "Part %d", int(n));
        StoreU16(r, kNameRecordSize, 0xFFFF);
        w.names.insert(w.names.end(), r, r + sizeof r);
    }
    w.names.push_back(0xFF), w.names.push_back(0xFF);
    return w;
}

// Puts the world into the world block behind the chunk header the block has
// now, with `room` bytes free behind it, and resets it for a run.
inline void LoadLargeWorld(const LargeWorld& w, int32_t room) {
    std::vector<uint8_t> header(gWorldBlock, gWorldBlock + kChunkHeaderSize);
    const int32_t used = int32_t(kChunkHeaderSize + w.objects.size() + w.names.size());
    FreeMemory(gWorldBlock);
    gWorldBlock = static_cast<uint8_t*>(AllocMemory(used + room));
    gWorldBlockCapacity = used + room;
    gWorldBlockUsed = used;
    std::memcpy(gWorldBlock, header.data(), kChunkHeaderSize);
    std::memcpy(gWorldBlock + kChunkHeaderSize, w.objects.data(), w.objects.size());
    const int32_t list = int32_t(kChunkHeaderSize + w.objects.size());
    std::memcpy(gWorldBlock + list, w.names.data(), w.names.size());
    StoreI32(gWorldBlock, CHUNK_STAMP_OFFSET, 0);
    StoreI32(gWorldBlock, CHUNK_TABLE_OFFSET, list);
    gWorldRecordList = gWorldBlock + list;
    ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock ? gShapeBlock + kChunkHeaderSize : nullptr);
}

}  // namespace worldtest
