// Small hand-built worlds for the renderer tests: objects laid out as the
// world stores them, shapes put into the shape block, one square view looking
// down +z from an eye on the root, and readers of drawing list 0.
#pragma once

#include <array>
#include <cstring>
#include <vector>

#include "devices/builtin_devices.h"
#include "editors/shape/shape_data.h"
#include "editors/shape/shape_index.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/hierarchy.h"
#include "engine/core/startup.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/run/display.h"
#include "engine/run/draw_order.h"
#include "engine/run/layer2d.h"
#include "engine/run/renderer.h"
#include "engine/shell_services.h"

namespace rendertest {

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
inline Bytes Attr(int type, const Bytes& payload) {
    Bytes r(4, 0);
    StoreI16(r.data(), 0, int16_t(type));
    StoreU16(r.data(), 2, uint16_t(4 + payload.size()));
    r.insert(r.end(), payload.begin(), payload.end());
    return r;
}
inline Bytes Section(int type, const Bytes& data) { return Cat({I16s({type, int(4 + data.size())}), data}); }

struct Obj {
    int number;
    std::array<int32_t, 3> position = {0, 0, 0};
    std::array<int32_t, 3> size = {0, 0, 0};
    int16_t shape = -1;
    std::vector<Bytes> attrs = {};
    std::vector<Obj> children = {};
    uint32_t flagsA = 0;
};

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

// A facet {n, attributes, number, edge references}.
struct Facet {
    int attributes;
    int number;
    std::vector<int> refs;
};

// A shape over the 8 box corners (and `points` extra kind-0 points).
inline Bytes ShapeOf(const std::vector<std::array<int, 2>>& edges, const std::vector<Facet>& facets,
                     const Bytes& colours, const std::vector<std::array<int, 3>>& points = {},
                     const std::vector<Bytes>& extra = {}) {
    Bytes pts = I16s({int(points.size()), 0});
    for (const auto& p : points) pts = Cat({pts, I16s({0, p[0], p[1], p[2]})});
    Bytes e = I16s({int(edges.size())});
    for (const auto& ed : edges) e = Cat({e, I16s({ed[0], ed[1]})});
    Bytes f = I16s({int(facets.size())});
    for (const Facet& fc : facets) {
        f.push_back(uint8_t(fc.refs.size()));
        f.push_back(uint8_t(fc.attributes));
        f = Cat({f, I16s({fc.number})});
        for (int r : fc.refs) f = Cat({f, I16s({r})});
    }
    Bytes c = colours;
    if (c.size() % 2) c.push_back(0);
    Bytes s = Cat({Section(SHAPE_SECTION_POINTS, pts), Section(SHAPE_SECTION_EDGES, e), Section(SHAPE_SECTION_FACETS, f),
                   Section(SHAPE_SECTION_COLOURS, c)});
    for (const Bytes& x : extra) s = Cat({s, x});
    return s;
}

// The box face z = 0 (corners 0, 4, 6, 2), facing an eye on the -z side.
inline Bytes QuadShape(int colour, int attributes = 0) {
    return ShapeOf({{0, 4}, {4, 6}, {6, 2}, {2, 0}}, {{attributes, 1, {0, 1, 2, 3}}}, {uint8_t(colour)});
}

// Shapes 0, 1, ... (shape -1 is an empty placeholder).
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

inline uint8_t* LoadWorld(const Obj& root) {
    Bytes objects = Layout(root);
    int32_t size = int32_t(256 + objects.size());
    gWorldBlock = static_cast<uint8_t*>(AllocMemory(size));
    gWorldBlockCapacity = gWorldBlockUsed = size;
    std::memcpy(gWorldBlock + 256, objects.data(), objects.size());
    ResetWorldForRun(gWorldBlock + 256, gShapeBlock + 256);
    return gWorldBlock + 256;
}

// The square view 0..200 x 0..200 with its centre at (100, 100), looking down
// +z from `eye` (through the root, object 0).
inline void SetView(std::array<int32_t, 3> eye, int16_t scale = 0x4000) {
    std::memset(gCurrentView, 0, sizeof gCurrentView);
    const int16_t words[] = {100, 100, 100, 100, 0, 200, 0, 200, 0, 200, 200, 200, 200, 0, 0, 0};
    for (int i = 0; i < 16; ++i) StoreI16(gCurrentView, size_t(2 * i), words[i]);
    std::memcpy(gCurrentView + 32, gCurrentView + 16, 16);
    StoreI16(gCurrentView, 48, 0x4000);
    StoreI16(gCurrentView, 50, 0x4000);
    StoreI16(gCurrentView, 52, scale);
    for (int i = 0; i < 3; ++i) StoreI32(gCurrentView, size_t(66 + 4 * i), eye[i]);
    gCurrentView[91] = 1;
    gPlanView = 0;
    gViewViewpoints[gCurrentUser] = kDefaultViewpoint;
    StoreU16(ViewpointRecord(kDefaultViewpoint), 2, 0);
}

// Starts the engine on the shipped files (display, lists, palette).
inline void StartEngine() {
    ASSERT_EQ(InitEngine(nullptr), 0);
    gWorldConfigFlags = 0;
    gDetailLevel = 0;
    gTextureDetail = 0;
}

// ---- reading drawing list 0 -----------------------------------------------------------------------

struct Polygon {
    int object;
    int facet;
    int attributes;
    int colour;
    int countWord;
    std::vector<std::array<int, 2>> vertices;
    const uint8_t* item;
};

inline uint8_t* Link(const uint8_t* e, int32_t field) { return static_cast<uint8_t*>(PtrOf(LoadU32(e, field))); }

// Every primitive of the list, entries in chain order (children after their parent's items).
inline void CollectEntry(const uint8_t* e, std::vector<Polygon>& out, std::vector<int>* order) {
    for (int guard = 0; e && guard < 10000; ++guard, e = Link(e, DLE_NEXT)) {
        if (order && LoadU32(e, DLE_HEADER)) order->push_back(LoadI16(e, DLE_OBJECT));
        uint32_t at = LoadU16(e, 2);
        while (LoadI16(e, at) != -1) {
            uint16_t length = LoadU16(e, at + 2);
            if (LoadI16(e, at) == 1) {
                const uint8_t* p = e + at + 6;
                for (int i = 0; i < LoadI16(e, at + 4); ++i) {
                    Polygon poly{LoadI16(e, DLE_OBJECT), LoadU16(p, 0), p[2], p[3], LoadU16(p, 4), {}, p};
                    int n = poly.countWord & 0x7FFF;
                    if (!(poly.attributes & 0x10))
                        for (int v = 0; v < n; ++v)
                            poly.vertices.push_back({LoadI16(p, 6 + v * gDrawListPointSize),
                                                     LoadI16(p, 8 + v * gDrawListPointSize)});
                    out.push_back(poly);
                    p += 6 + n * gDrawListPointSize;
                }
            }
            at += length;
        }
        CollectEntry(Link(e, DLE_FIRST_CHILD), out, order);
    }
}

inline std::vector<Polygon> ListPolygons(std::vector<int>* order = nullptr) {
    std::vector<Polygon> out;
    CollectEntry(Link(gDrawListBuffers[0], DLE_FIRST_CHILD), out, order);
    return out;
}

// Renders, sorts and replays the view into a cleared screen; the pixel reader.
inline void DrawFrame(uint8_t* root) {
    RenderView(root);
    uint8_t* list = SortDrawingList();
    ClearAllScreens();
    ReplayDrawingList(list);
}
inline int Pixel(int x, int y) {
    T_DISPLAYSURFACE s = DisplayDeviceSurface();
    return s.pixels[size_t(y) * size_t(s.width) + size_t(x)];
}

}  // namespace rendertest
