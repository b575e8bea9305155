#include "editors/world/world_texture_entries.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <vector>

#include "editors/world/pointer_tools.h"
#include "editors/world/world_texture_mapping.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/bytes_float.h"
#include "engine/core/config.h"
#include "engine/core/undo.h"
#include "engine/core/undo_journal.h"
#include "engine/core/world_db.h"
#include "engine/world_editor_services.h"

T_TEXBOUNDS gTexBounds = {};
float gTexOpPair[2] = {0, 0};

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kLastColour = 255;
constexpr double kPercent = 100.0;
constexpr double kTrigZero = 1e-12;

int32_t Length(const uint8_t* r) { return LoadU16(r, ATTRHEAD_LENGTH); }


void ResetBounds() {
    gTexBounds.minU = gTexBounds.minV = std::numeric_limits<float>::infinity();
    gTexBounds.maxU = gTexBounds.maxV = -std::numeric_limits<float>::infinity();
}

void Widen(float u, float v) {
    gTexBounds.minU = std::fmin(gTexBounds.minU, u);
    gTexBounds.maxU = std::fmax(gTexBounds.maxU, u);
    gTexBounds.minV = std::fmin(gTexBounds.minV, v);
    gTexBounds.maxV = std::fmax(gTexBounds.maxV, v);
}

// Quarter turns exactly: a cosine or sine that is 0 but for rounding counts as 0.
double Trig(double value) { return std::fabs(value) < kTrigZero ? 0.0 : value; }

void Rotate(double cu, double cv, double c, double s, float* u, float* v) {
    const double du = *u - cu, dv = *v - cv;
    *u = float(cu + du * c + dv * s);
    *v = float(cv + dv * c - du * s);
}

// One operation on one entry.
void OnEntry(uint8_t* e, int32_t operation) {
    const int32_t n = LoadU16(e, TEXMAPENT_VERTICES);
    const double rad = gTextureManipRotateStep * kPi / 180;
    for (int32_t k = 0; k < n; ++k) {
        const size_t at = size_t(TEXMAPENT_COORDS + kTexMapEntryVertexBytes * k);
        float u = LoadF32(e, at), v = LoadF32(e, at + 4);
        switch (operation) {
            case TEXOP_BOUNDS: Widen(u, v); break;
            case TEXOP_TRANSLATE:
                u -= gTexOpPair[0];
                v -= gTexOpPair[1];
                break;
            case TEXOP_FLIP_U: u = gTexBounds.maxU + gTexBounds.minU - u; break;
            case TEXOP_FLIP_V: v = gTexBounds.maxV + gTexBounds.minV - v; break;
            case TEXOP_ROTATE_STEP: Rotate(gTexOpPair[0], gTexOpPair[1], Trig(std::cos(rad)), Trig(std::sin(rad)), &u, &v); break;
            case TEXOP_SCALE_STEP:
                if (gTextureManipScaleU != 0) u = float(gTexBounds.minU + (u - gTexBounds.minU) * kPercent / gTextureManipScaleU);
                if (gTextureManipScaleV != 0) v = float(gTexBounds.minV + (v - gTexBounds.minV) * kPercent / gTextureManipScaleV);
                break;
            case TEXOP_MOVE_STEP:
                u = float(u + gTextureManipMoveU / kPercent);
                v = float(v + gTextureManipMoveV / kPercent);
                break;
            case TEXOP_BAKE:
                u = float(u * LoadI16(e, TEXMAPENT_SCALE_X) / 256.0 + (LoadU16(e, TEXMAPENT_OFFSET_X) & 0xFF) / 256.0);
                v = float(v * LoadI16(e, TEXMAPENT_SCALE_Y) / 256.0 + (LoadU16(e, TEXMAPENT_OFFSET_Y) & 0xFF) / 256.0);
                Widen(u, v);
                break;
            default: return;
        }
        StoreF32(e, at, u);
        StoreF32(e, at + 4, v);
    }
    if (operation == TEXOP_BAKE) {
        StoreU16(e, TEXMAPENT_INITIAL_IMAGE, LoadU16(e, TEXMAPENT_IMAGE));
        StoreU16(e, TEXMAPENT_INITIAL_PIXEL_SIZE, LoadU16(e, TEXMAPENT_PIXEL_SIZE));
        StoreI16(e, TEXMAPENT_SCALE_X, kScaleOne);
        StoreI16(e, TEXMAPENT_SCALE_Y, kScaleOne);
        StoreU16(e, TEXMAPENT_OFFSET_X, 0);
        StoreU16(e, TEXMAPENT_OFFSET_Y, 0);
    }
}

bool Selected(int16_t object, int32_t facet, const uint8_t* e) {
    const int32_t number = LoadU16(e, TEXMAPENT_FACET);
    if (facet >= 0) return number == facet;
    int32_t count = 0;
    const uint8_t* colours = FacetColoursOfObject(object, &count);
    if (!colours || number < 1 || number > count) return false;
    return colours[number - 1] >= gTexColourRange[0] && colours[number - 1] <= gTexColourRange[1];
}

void CollectObjects(int16_t object, bool siblings, bool children, std::vector<int16_t>* out) {
    uint8_t* h = GetObjectHeader(uint32_t(object));
    if (!h) return;
    std::vector<uint8_t*> roots{h};
    if (siblings)
        for (uint8_t* s = StoredObjectLink(h, OBJ_SIBLING); s && int32_t(roots.size()) < kMaxObjects; s = StoredObjectLink(s, OBJ_SIBLING))
            roots.push_back(s);
    std::vector<uint8_t*> pending(roots.rbegin(), roots.rend());
    while (!pending.empty() && int32_t(out->size()) < kMaxObjects) {
        uint8_t* p = pending.back();
        pending.pop_back();
        out->push_back(LoadI16(p, OBJ_NUMBER));
        if (!children) continue;
        std::vector<uint8_t*> kids;
        for (uint8_t* c = StoredObjectLink(p, OBJ_CHILD); c && int32_t(kids.size()) < kMaxObjects; c = StoredObjectLink(c, OBJ_SIBLING))
            kids.push_back(c);
        pending.insert(pending.end(), kids.rbegin(), kids.rend());
    }
}

// The whole-number shift that brings a minimum into 0 .. 1.
float WholeShift(float minimum) {
    if (minimum >= 1) return std::trunc(minimum);
    if (minimum >= 0) return 0;
    return std::trunc(minimum - 1);
}

bool IsAncestorOrSelf(const uint8_t* candidate, const uint8_t* h) {
    for (int32_t steps = 0; h && steps < kMaxObjects; ++steps, h = IndexedParentHeader(h))
        if (h == candidate) return true;
    return false;
}

}  // namespace

void RunTextureOperation(int16_t object, int32_t facetOrMinus1, int32_t operation, bool siblings, bool children) {
    std::vector<int16_t> objects;
    CollectObjects(object, siblings, children && facetOrMinus1 < 0, &objects);
    for (int16_t o : objects) {
        uint8_t* rec = GetObjectAttr(uint32_t(o), ATTR_TEXTURE_MAPPING);
        if (!rec) continue;
        if (operation == TEXOP_SAVE_UNDO) {
            SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, Length(rec), Length(rec), rec);
            continue;
        }
        ForEachTextureMapEntry(rec, [&](uint8_t* e) {
            if (Selected(o, facetOrMinus1, e)) OnEntry(e, operation);
        });
    }
}

int32_t ApplyTextureStep(int16_t object, int16_t facet, int32_t operation, int32_t flags) {
    assert(operation >= TEXOP_FLIP_U && operation <= TEXOP_MOVE_STEP);
    uint8_t* h = object > 0 ? GetObjectHeader(uint32_t(object)) : nullptr;
    int32_t count = 0;
    const uint8_t* colours = h ? FacetColoursOfObject(object, &count) : nullptr;
    if (!h || !colours || !GetObjectAttr(uint32_t(object), ATTR_TEXTURE_MAPPING)) return 0;
    const bool single = (flags & TEXAPPLY_SINGLE_FACET) != 0;
    gTexColourRange[0] = 0;
    gTexColourRange[1] = kLastColour;
    int16_t anchor = object;
    if (single) {
        if (!FindFacetMapping(object, facet)) return 0;
    } else {
        if (flags & TEXAPPLY_COLOUR_RANGE) {
            if (facet < 1 || facet > count || colours[facet - 1] == 0) return 0;
            int32_t c = colours[facet - 1];
            if (const auto* shade = reinterpret_cast<const int8_t*>(gPaletteShadeRanges)) {
                while (c > 0 && shade[c - 1] > 0) --c;
                gTexColourRange[0] = c;
                gTexColourRange[1] = std::min(kLastColour, c + std::max<int32_t>(0, shade[c]));
            } else {
                gTexColourRange[0] = gTexColourRange[1] = c;
            }
        }
        if ((flags & TEXAPPLY_CHILDREN) && gSelectedObject && IsAncestorOrSelf(gSelectedObject, h))
            anchor = LoadI16(gSelectedObject, OBJ_NUMBER);
    }
    const int32_t filter = single ? facet : -1;
    const bool children = !single && (flags & TEXAPPLY_CHILDREN);
    BeginUndoStep();
    RunTextureOperation(anchor, filter, TEXOP_SAVE_UNDO, false, children);
    RecordUndoStepHeader(0);
    ResetBounds();
    RunTextureOperation(anchor, filter, TEXOP_BOUNDS, false, children);
    if (operation == TEXOP_ROTATE_STEP) {
        gTexOpPair[0] = (gTexBounds.minU + gTexBounds.maxU) / 2;
        gTexOpPair[1] = (gTexBounds.minV + gTexBounds.maxV) / 2;
    }
    RunTextureOperation(anchor, filter, operation, false, children);
    if (operation == TEXOP_ROTATE_STEP || operation == TEXOP_SCALE_STEP || operation == TEXOP_MOVE_STEP) {
        ResetBounds();
        RunTextureOperation(anchor, filter, TEXOP_BOUNDS, false, children);
        gTexOpPair[0] = WholeShift(gTexBounds.minU);
        gTexOpPair[1] = WholeShift(gTexBounds.minV);
        if (gTexOpPair[0] != 0 || gTexOpPair[1] != 0) RunTextureOperation(anchor, filter, TEXOP_TRANSLATE, false, children);
    }
    return 1;
}
