// Small hand-built worlds for the renderer tests (the builders of
// tests/support/world_builder.h), shapes over the box corners, one square view
// looking down +z from an eye on the root, and readers of drawing list 0.
#pragma once

#include <array>
#include <cstring>
#include <vector>

#include "devices/builtin_devices.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/hierarchy.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/run/display.h"
#include "engine/run/draw_order.h"
#include "engine/run/layer2d.h"
#include "engine/run/renderer.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "tests/support/world_builder.h"

namespace rendertest {

using namespace worldtest;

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

// The square as shape files hold it: its colour section of one colour is
// 5 bytes, the section head and the colour (no pad byte).
inline Bytes QuadShapeAsStored(int colour) {
    Bytes s = QuadShape(colour);
    s.pop_back();
    constexpr size_t kColourSectionLength = T_SHAPESECTION::kHeadSize + 1;
    StoreU16(s.data() + s.size() - kColourSectionLength, T_SHAPESECTION::kLength, uint16_t(kColourSectionLength));
    return s;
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
