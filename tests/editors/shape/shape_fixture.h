// The shape editor's test fixture: a world the test builds with one object
// whose shape 0 ("Wedge") is the given shape, the world editor's current
// object, and the shape editor entered on it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "editors/shape/shape_edit_buffer.h"
#include "editors/shape/shape_editor.h"
#include "editors/shape/shape_views.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "tests/support/world_builder.h"

namespace shapetest {

using namespace worldtest;

// A shape chunk: header, shape -1 (the empty slot), shapes 0, 1, ... with
// their end marks, the list end, and a name table naming each of them.
inline void LoadShapeChunk(const std::vector<std::pair<std::string, Bytes>>& shapes) {
    Bytes chunk(256, 0);
    chunk.insert(chunk.end(), gEmptySlotShape, gEmptySlotShape + kEmptySlotShapeSize);
    for (const auto& [name, shape] : shapes) {
        chunk.insert(chunk.end(), shape.begin(), shape.end());
        chunk.push_back(0xFF), chunk.push_back(0xFF);  // the shape's end mark
    }
    chunk.push_back(0xFF), chunk.push_back(0xFF);  // the list end
    const int32_t table = int32_t(chunk.size());
    Bytes names = I16s({-1});
    for (size_t n = 0; n < shapes.size(); ++n) {
        Bytes name(32, 0);
        std::memcpy(name.data(), shapes[n].first.data(), shapes[n].first.size());
        names = Cat({names, I16s({1, 38, int(n)}), name, I16s({-1})});
    }
    names = Cat({names, I16s({-1})});
    chunk.insert(chunk.end(), names.begin(), names.end());
    StoreI32(chunk.data(), 240, table);
    gShapeBlock = static_cast<uint8_t*>(AllocMemory(int32_t(chunk.size())));
    std::memcpy(gShapeBlock, chunk.data(), chunk.size());
    gShapeBlockUsed = gShapeBlockCapacity = int32_t(chunk.size());
    IndexShapeBlock();
}
inline void LoadNamedShape(const Bytes& shape) { LoadShapeChunk({{"Wedge", shape}}); }

inline std::vector<uint8_t> ChunkBytes() { return {gShapeBlock, gShapeBlock + gShapeBlockUsed}; }

// A command as a user gives it, past the repeat guard of the one before.
inline void Command(uint32_t code) {
    gTimingDeviceStatus->milliseconds += 1000;
    DispatchShapeCommand(code);
}

struct ShapeEditor : ::testing::Test {
    void Start(const Bytes& shape) { StartOn({{"Wedge", shape}}, 0); }
    // The editor on shape `shapeNumber` of a chunk of named shapes.
    void StartOn(const std::vector<std::pair<std::string, Bytes>>& shapes, int shapeNumber) {
        ASSERT_EQ(InitEngine(nullptr), 0);
        LoadShapeChunk(shapes);
        // Object 1 of the world, 1000 a side with the shape; the world editor's current object.
        LoadWorld(Obj{0, {}, {1000000, 1000000, 1000000}, -1, {}, {Obj{1, {5000, 0, 0}, {1000, 1000, 1000}, shapeNumber}}});
        // The built world has no record list, and room for the editor's copy of
        // the object (the run-time parent links stay where they are).
        gWorldRecordList = nullptr;
        gWorldBlock = static_cast<uint8_t*>(ReallocMemory(gWorldBlock, gWorldBlockUsed + 1024));
        gWorldBlockCapacity = gWorldBlockUsed + 1024;
        ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
        gTimingDeviceStatus->milliseconds = 1000;
        SetCurrentObject(1);
        ASSERT_NE(gSelectedObject, nullptr);
        original = ChunkBytes();
        world.assign(gWorldBlock, gWorldBlock + gWorldBlockUsed);
        ASSERT_EQ(EnterShapeEditor(), 0);
        HeadlessClearAlerts();
    }
    void TearDown() override {
        if (gShapeEditObject) ExitShapeEditor();
        RunExitRoutines();
    }
    std::vector<uint8_t> original, world;
};

// The sections the copy adds behind a shape that has colours and a size.
inline Bytes AddedSections() {
    return Cat({Bytes{5, 0, 5, 0, 0}, Bytes{7, 0, 5, 0, 0}, Bytes{9, 0, 6, 0, 0, 0}, Bytes{10, 0, 8, 0, 1, 0, 0, 0},
                I16s({-1})});
}

inline Bytes BufferBytes() { return Bytes(gShapeEditBuffer, gShapeEditBuffer + gShapeEditUsed); }

// Geometric data's last word: the shift byte, then the multiplier byte.
inline int ShiftMult(int shift, int mult) { return shift | mult << 8; }

inline void SelectInOrder(std::initializer_list<int> points) {
    for (int16_t& link : gPointSelectionLinks) link = -1;
    gShapeSelectionHead = -2;
    gShapeSelectionCount = 0;
    for (int p : points) {
        gPointSelectionLinks[p] = gShapeSelectionHead < 0 ? -2 : gShapeSelectionHead;
        gShapeSelectionHead = int16_t(p);
        ++gShapeSelectionCount;
    }
}

}  // namespace shapetest
