// The drawing converter library "FWDXF.DEV": reads a DXF drawing (ASCII or
// binary) with the dime library and hands its layers, blocks, inserts and
// faces to the engine's drawing-exchange host through the service table
// alone. It publishes the library information "DXFCONV", whose function
// takes request DXFCONV_IMPORT with the drawing's path and answers 0 (the
// host's output lists hold the shapes and objects), -1 (the conversion
// failed or was stopped; the host has been told) or -2 (no service table).
//
// Mapping: every BLOCK becomes a host block of the same name and the drawing's
// ENTITIES a block named DXFCONV_MODEL_BLOCK, inserted nowhere; 3DFACE gives a
// triangle or a quadrilateral, a polyface mesh one facet per face record, a
// closed LWPOLYLINE or POLYLINE one facet, an open one and LINE two-point
// facets; INSERT becomes an insert with its point, scale and rotation about z.
// Colours: 0 (by block) and 256 (by layer, when the entity is on the block's
// layer) go to the host as they are; any other colour number, and by-layer
// colours of other layers, go through the standard colour numbers' RGB to the
// host's nearest palette colour.
#include <dime/Input.h>
#include <dime/Layer.h>
#include <dime/Model.h>
#include <dime/entities/3DFace.h>
#include <dime/entities/Block.h>
#include <dime/entities/Insert.h>
#include <dime/entities/LWPolyline.h>
#include <dime/entities/Line.h>
#include <dime/entities/Polyline.h>
#include <dime/entities/Vertex.h>
#include <dime/sections/BlocksSection.h>
#include <dime/sections/EntitiesSection.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "devices/device_api.h"
#include "devices/dxf_library.h"

namespace {

constexpr int32_t kFacetHead = 7, kVertexSize = 26, kLayerSize = 40, kLayerNameSize = 36;
constexpr int32_t kBlockName = 0, kBlockBase = 266;
constexpr int32_t kBlockSize = 834, kNameSize = 256;
constexpr int32_t kInsertBlock = 0, kInsertAt = 4, kInsertScale = 28, kInsertRotation = 52;
constexpr int32_t kColourByBlock = 0, kColourByLayer = 256;
constexpr int32_t kMaxCorners = 255;
constexpr int32_t kNothingToBuild = -48;

void** gCells;
int16_t gStatus;

template <typename F>
F Service(int cell) {
    return reinterpret_cast<F>(gCells[cell]);
}
template <typename T>
T& State(int cell) {
    return *static_cast<T*>(gCells[cell]);
}

void PutDouble(uint8_t* at, double v) { std::memcpy(at, &v, 8); }
void PutI32(uint8_t* at, int32_t v) { std::memcpy(at, &v, 4); }
void PutI16(uint8_t* at, int16_t v) { std::memcpy(at, &v, 2); }

// RGB of a standard drawing colour number (1 to 255).
void StandardRgb(int c, int rgb[3]) {
    static const int kFirst[10][3] = {{0, 0, 0},     {255, 0, 0},   {255, 255, 0}, {0, 255, 0},   {0, 255, 255},
                                      {0, 0, 255},   {255, 0, 255}, {255, 255, 255}, {128, 128, 128}, {192, 192, 192}};
    if (c >= 1 && c <= 9) {
        for (int k = 0; k < 3; ++k) rgb[k] = kFirst[c][k];
        return;
    }
    if (c >= 250) {
        int g = 51 + (c - 250) * 40;
        rgb[0] = rgb[1] = rgb[2] = std::min(g, 255);
        return;
    }
    // 10 to 249: hue in steps of 15 degrees, then five shades, each plain and pale.
    double hue = (c / 10 - 1) * 15.0;
    static const double kValue[5] = {1.0, 0.8, 0.6, 0.5, 0.3};
    double v = kValue[(c % 10) / 2];
    double s = (c % 2) ? 0.5 : 1.0;
    double h = hue / 60.0;
    int i = int(h) % 6;
    double f = h - std::floor(h);
    double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double r = 0, g = 0, b = 0;
    switch (i) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
    }
    rgb[0] = int(r * 255);
    rgb[1] = int(g * 255);
    rgb[2] = int(b * 255);
}

int32_t PaletteColour(int c) {
    int rgb[3];
    StandardRgb(std::abs(c) % 256 ? std::abs(c) % 256 : 7, rgb);
    return Service<FWAPI_DxfNearestColour>(APICELL_DXF_NEAREST_COLOUR)(rgb[0], rgb[1], rgb[2], 0);
}

struct Converter {
    // The model's records come from its own memory handler and go with it
    // (the library's own deletes of some records do not match their allocation).
    dimeModel model{true};
    std::vector<std::string> blockNames;

    // The facet colour of an entity in a block on layer `blockLayer`.
    int32_t ColourOf(const dimeEntity* e, const char* blockLayer) {
        int c = e->getColorNumber();
        if (c == kColourByBlock) return kColourByBlock;
        if (c == kColourByLayer) {
            const char* layer = e->getLayerName();
            if (!layer || std::strcmp(layer, blockLayer) == 0) return kColourByLayer;
            const dimeLayer* l = model.getLayer(layer);
            return PaletteColour(l ? l->getColorNumber() : 7);
        }
        return PaletteColour(c);
    }

    bool AddFacet(const std::vector<dimeVec3f>& corners, int32_t colour) {
        if (corners.empty()) return true;
        if (int32_t(corners.size()) > kMaxCorners) {
            Service<FWAPI_DxfReportError>(APICELL_DXF_REPORT_ERROR)("A face with %d corners", int32_t(corners.size()));
            return false;
        }
        uint8_t* rec = Service<FWAPI_DxfAddFacet>(APICELL_DXF_ADD_FACET)(int32_t(corners.size()));
        if (!rec) return false;
        PutI16(rec + 1, 0);
        PutI32(rec + 3, colour);
        for (size_t k = 0; k < corners.size(); ++k) {
            uint8_t* v = rec + kFacetHead + k * kVertexSize;
            PutDouble(v + 2, corners[k].x);
            PutDouble(v + 10, corners[k].y);
            PutDouble(v + 18, corners[k].z);
        }
        return true;
    }

    bool AddLines(const std::vector<dimeVec3f>& points, bool closed, int32_t colour) {
        if (closed && points.size() >= 3) return AddFacet(points, colour);
        for (size_t k = 0; k + 1 < points.size(); ++k)
            if (!AddFacet({points[k], points[k + 1]}, colour)) return false;
        return true;
    }

    bool AddFace(dime3DFace* f, int32_t colour) {
        dimeVec3f v[4];
        f->getVertices(v[0], v[1], v[2], v[3]);
        std::vector<dimeVec3f> corners(v, v + 4);
        if (v[3] == v[2]) corners.pop_back();
        return AddFacet(corners, colour);
    }

    bool AddPolyline(dimePolyline* p, int32_t colour) {
        int n = p->getNumCoordVertices();
        if (n < 0) return true;
        std::vector<dimeVec3f> coords;
        for (int k = 0; k < n; ++k)
            if (dimeVertex* v = p->getCoordVertex(k)) coords.push_back(v->getCoords());
        if (p->getType() != dimePolyline::POLYFACE_MESH) return AddLines(coords, p->getFlags() & dimePolyline::CLOSED, colour);
        for (int k = 0; k < p->getNumIndexVertices(); ++k) {
            dimeVertex* face = p->getIndexVertex(k);
            if (!face) continue;
            std::vector<dimeVec3f> corners;
            for (int i = 0; i < face->numIndices(); ++i) {
                int index = std::abs(face->getIndex(i));
                if (index == 0) continue;
                if (index > int(coords.size())) {
                    Service<FWAPI_DxfReportError>(APICELL_DXF_REPORT_ERROR)(
                        "A mesh face names vertex %d of %d", index, int32_t(coords.size()));
                    return false;
                }
                corners.push_back(coords[size_t(index - 1)]);
            }
            if (!AddFacet(corners, colour)) return false;
        }
        return true;
    }

    bool AddLwPolyline(dimeLWPolyline* p, int32_t colour) {
        int n = p->getNumVertices();
        const dxfdouble* xs = p->getXCoords();
        const dxfdouble* ys = p->getYCoords();
        if (n <= 0 || !xs || !ys) return true;
        std::vector<dimeVec3f> points;
        for (int k = 0; k < n; ++k) points.emplace_back(xs[k], ys[k], p->getElevation());
        return AddLines(points, p->getFlags() & 1, colour);
    }

    bool AddInsert(const char* into, dimeInsert* ins) {
        dimeBlock* target = ins->getBlock();
        if (!target || !target->getName()) return true;
        uint8_t* blocks = State<uint8_t*>(APICELL_DXF_BLOCKS);
        uint8_t* found = Service<FWAPI_DxfFindBlock>(APICELL_DXF_FIND_BLOCK)(target->getName());
        if (!found || !blocks) return true;
        int32_t number = int32_t((found - blocks) / kBlockSize) + 1;
        uint8_t* rec = Service<FWAPI_DxfFindBlock>(APICELL_DXF_ADD_INSERT)(into);
        if (!rec) return false;
        PutI32(rec + kInsertBlock, number);
        const dimeVec3f& at = ins->getInsertionPoint();
        const dimeVec3f& scale = ins->getScale();
        PutDouble(rec + kInsertAt, at.x);
        PutDouble(rec + kInsertAt + 8, at.y);
        PutDouble(rec + kInsertAt + 16, at.z);
        PutDouble(rec + kInsertScale, scale.x);
        PutDouble(rec + kInsertScale + 8, scale.y);
        PutDouble(rec + kInsertScale + 16, scale.z);
        PutDouble(rec + kInsertRotation + 16, ins->getRotAngle());
        return true;
    }

    // Entities of one block: inserts (pass 0) or faces (pass 1).
    bool AddEntity(const char* block, const char* layer, dimeEntity* e, int pass) {
        if (!e) return true;
        int type = e->typeId();
        if (pass == 0) return type == dimeBase::dimeInsertType ? AddInsert(block, static_cast<dimeInsert*>(e)) : true;
        int32_t colour = ColourOf(e, layer);
        switch (type) {
        case dimeBase::dime3DFaceType: return AddFace(static_cast<dime3DFace*>(e), colour);
        case dimeBase::dimePolylineType: return AddPolyline(static_cast<dimePolyline*>(e), colour);
        case dimeBase::dimeLWPolylineType: return AddLwPolyline(static_cast<dimeLWPolyline*>(e), colour);
        case dimeBase::dimeLineType: {
            auto* l = static_cast<dimeLine*>(e);
            return AddFacet({l->getCoords(0), l->getCoords(1)}, colour);
        }
        default: return true;
        }
    }

    template <typename Each>
    bool ForEachEntity(const std::string& name, Each each) {
        if (name == DXFCONV_MODEL_BLOCK) {
            auto* s = static_cast<dimeEntitiesSection*>(model.findSection("ENTITIES"));
            for (int k = 0; s && k < s->getNumEntities(); ++k)
                if (!each(s->getEntity(k))) return false;
            return true;
        }
        dimeBlock* b = model.findBlock(name.c_str());
        for (int k = 0; b && k < b->getNumEntities(); ++k)
            if (!each(b->getEntity(k))) return false;
        return true;
    }

    int32_t Run(const char* path) {
        dimeInput in;
        if (!path || !in.setFile(path) || !model.read(&in)) {
            Service<FWAPI_DxfReportError>(APICELL_DXF_REPORT_ERROR)("The drawing %s cannot be read", path ? path : "");
            return -1;
        }
        auto state = [] { return Service<FWAPI_DxfAskInterrupted>(APICELL_DXF_ASK_INTERRUPTED)(); };
        // Layers.
        for (int k = 0; k < model.getNumLayers(); ++k) {
            const dimeLayer* l = model.getLayer(k);
            if (!l || !l->getLayerName()) continue;
            uint8_t* rec = Service<FWAPI_DxfAddRecord>(APICELL_DXF_ADD_LAYER)();
            if (!rec) return -1;
            std::strncpy(reinterpret_cast<char*>(rec), l->getLayerName(), kLayerNameSize - 1);
            PutI32(rec + kLayerNameSize, PaletteColour(l->getColorNumber()));
        }
        // Blocks, the drawing's own entities last.
        auto* blocks = static_cast<dimeBlocksSection*>(model.findSection("BLOCKS"));
        for (int k = 0; blocks && k < blocks->getNumBlocks(); ++k) {
            dimeBlock* b = blocks->getBlock(k);
            if (!b || !b->getName() || std::strlen(b->getName()) >= size_t(kNameSize)) continue;
            if (Service<FWAPI_DxfFindBlock>(APICELL_DXF_FIND_BLOCK)(b->getName())) continue;
            uint8_t* rec = Service<FWAPI_DxfAddRecord>(APICELL_DXF_ADD_BLOCK)();
            if (!rec) return -1;
            std::strcpy(reinterpret_cast<char*>(rec + kBlockName), b->getName());
            const dimeVec3f& base = b->getBasePoint();
            PutDouble(rec + kBlockBase, base.x);
            PutDouble(rec + kBlockBase + 8, base.y);
            PutDouble(rec + kBlockBase + 16, base.z);
            blockNames.push_back(b->getName());
        }
        uint8_t* modelRec = Service<FWAPI_DxfAddRecord>(APICELL_DXF_ADD_BLOCK)();
        if (!modelRec) return -1;
        std::strcpy(reinterpret_cast<char*>(modelRec + kBlockName), DXFCONV_MODEL_BLOCK);
        blockNames.push_back(DXFCONV_MODEL_BLOCK);
        for (const std::string& name : blockNames) {
            bool ok = ForEachEntity(name, [&](dimeEntity* e) { return AddEntity(name.c_str(), "0", e, 0); });
            if (!ok || state() != 0) return -1;
        }
        // Each block's faces, then its shapes.
        for (const std::string& name : blockNames) {
            std::snprintf(State<char[256]>(APICELL_DXF_ITEM_NAME), 256, "%s", name.c_str());
            bool ok = ForEachEntity(name, [&](dimeEntity* e) { return AddEntity(name.c_str(), "0", e, 1); });
            if (!ok || state() != 0) return -1;
            uint8_t* rec = Service<FWAPI_DxfFindBlock>(APICELL_DXF_FIND_BLOCK)(name.c_str());
            if (!rec) return -1;
            int32_t r = Service<FWAPI_DxfBuildShapes>(APICELL_DXF_BUILD_SHAPES)(rec);
            // An empty block stays unbuilt and places nothing.
            if (r != 0 && r != kNothingToBuild) return -1;
        }
        uint8_t* top = Service<FWAPI_DxfFindBlock>(APICELL_DXF_FIND_BLOCK)(DXFCONV_MODEL_BLOCK);
        if (!top) return -1;
        if (!Service<FWAPI_DxfExpandBlockInsert>(APICELL_DXF_EXPAND_BLOCK_INSERT)(top, 0, 0, nullptr)) return -1;
        return state() == 0 ? 0 : -1;
    }
};

void* Function(uint32_t request, void* arg) {
    if (request != DXFCONV_IMPORT || !gCells) return reinterpret_cast<void*>(intptr_t(-2));
    Service<FWAPI_DxfResetState>(APICELL_DXF_RESET_STATE)();
    int32_t r;
    {
        Converter c;
        r = c.Run(static_cast<const char*>(arg));
    }
    Service<FWAPI_DxfVoid>(APICELL_DXF_FREE_ALL)();
    return reinterpret_cast<void*>(intptr_t(r));
}

FWAPI_LIBRARYINFO gInfo = {DXFCONV_NAME, 0, Function};

}  // namespace

// dime keeps what it had read of a damaged drawing when the read fails; those
// blocks are the library's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdime.so\n"; }

// The registration cell holds the engine's function, whose record type has
// the public record's layout under the engine's own name.
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
void* DxfLibraryEntry(void*, void* apiVectors, int32_t request) {
    auto** cells = static_cast<void**>(apiVectors);
    gStatus = 0;
    if (request != 0) {
        gCells = nullptr;
        return &gStatus;
    }
    if (!cells || !cells[APICELL_SET_LIBRARY_INFO] || !cells[APICELL_LOADING_SLOT] || !cells[APICELL_DXF_ADD_BLOCK]) {
        gStatus = 1;
        return &gStatus;
    }
    gCells = cells;
    auto setInfo = reinterpret_cast<FWAPI_SetLibraryInfo>(cells[APICELL_SET_LIBRARY_INFO]);
    setInfo(*static_cast<int16_t*>(cells[APICELL_LOADING_SLOT]), &gInfo);
    return &gStatus;
}
