#include "engine/run/clipping.h"

#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/fixed_math.h"
#include "engine/core/views.h"
#include "engine/shape/shape_data.h"

// Sums and products that may pass 32 bits wrap as 32-bit hardware does.
static inline int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
static inline int32_t WrapNeg(int32_t v) { return static_cast<int32_t>(0u - static_cast<uint32_t>(v)); }
static inline int32_t WrapSub(int32_t a, int32_t b) { return Wrap32(static_cast<int64_t>(a) - b); }
static inline int16_t Negate(int16_t v) { return static_cast<int16_t>(-static_cast<int32_t>(v)); }

// ---- clip codes, edge clipping and projection ----------------------------------------------------

int32_t ComputeClipCode(int32_t x, int32_t y, int32_t z) {
    int32_t code = 0;
    if (z < x) code |= CLIP_RIGHT;
    if (z < WrapNeg(x)) code |= CLIP_LEFT;
    if (z < y) code |= CLIP_TOP;
    if (z < WrapNeg(y)) code |= CLIP_BOTTOM;
    if (z < 0) code |= CLIP_BEHIND;
    return code;
}

int32_t ComputeClipCodes(const int16_t* points, uint8_t* codes, int32_t count) {
    int32_t orCodes = 0, andCodes = 255;
    for (int32_t i = 0; i < count; ++i) {
        const int16_t* p = points + i * kViewPointWords;
        int32_t code = ComputeClipCode(p[0], p[1], p[2]);
        codes[i] = static_cast<uint8_t>(code);
        orCodes |= code;
        andCodes &= code;
    }
    if (count <= 0) return 255;
    return orCodes * 256 + andCodes;
}

int16_t gClipEndA[3];
int16_t gClipEndB[3];

// Signed distance of p from the plane of one clip bit; negative on the outside.
static int32_t PlaneDistance(const int16_t* p, int32_t bit) {
    switch (bit) {
        case CLIP_LEFT: return p[0] + p[2];
        case CLIP_RIGHT: return p[2] - p[0];
        case CLIP_BOTTOM: return p[1] + p[2];
        case CLIP_TOP: return p[2] - p[1];
        default: return p[2];
    }
}

// Moves p towards q onto the planes of its code, in the fixed plane order.
// Returns false when the segment turns out to lie outside one plane.
static bool ClipEnd(int16_t* p, int32_t& codeP, const int16_t* q, int32_t codeQ) {
    static const int32_t kOrder[5] = {CLIP_LEFT, CLIP_RIGHT, CLIP_BOTTOM, CLIP_TOP, CLIP_BEHIND};
    // Each step lands on the segment's part inside one more plane; the bound
    // only stops a pathological repetition of truncated steps.
    for (int guard = 0; codeP != 0; ++guard) {
        if (guard >= 64) return false;
        int32_t bit = 0;
        for (int32_t b : kOrder) {
            if (codeP & b) {
                bit = b;
                break;
            }
        }
        if (bit == 0) return true;  // only bits outside the five planes: nothing to clip
        int32_t dp = PlaneDistance(p, bit), dq = PlaneDistance(q, bit);
        int32_t den = dp - dq;
        if (den == 0) return false;
        // Exact in 64 bits: the product can pass 32 bits, and the clipped
        // point is clamped to the 16-bit field rather than wrapped.
        int16_t moved[3];
        for (int i = 0; i < 3; ++i)
            moved[i] = Clamp16(int64_t(p[i]) + (int64_t(q[i]) - p[i]) * dp / den);
        switch (bit) {
            case CLIP_LEFT: moved[0] = Negate(moved[2]); break;
            case CLIP_RIGHT: moved[0] = moved[2]; break;
            case CLIP_BOTTOM: moved[1] = Negate(moved[2]); break;
            case CLIP_TOP: moved[1] = moved[2]; break;
            default: moved[2] = 0; break;
        }
        p[0] = moved[0];
        p[1] = moved[1];
        p[2] = moved[2];
        codeP = ComputeClipCode(p[0], p[1], p[2]);
        if (codeP & codeQ) return false;
    }
    return true;
}

void ProjectToScreen(int32_t x, int32_t y, int32_t zs, int16_t* sx, int16_t* sy) {
    const int32_t cx = LoadI16(gCurrentView, VIEWREC_CENTRE_X), cy = LoadI16(gCurrentView, VIEWREC_CENTRE_Y);
    if (zs <= 0) {
        *sx = static_cast<int16_t>(cx);
        *sy = static_cast<int16_t>(cy);
        return;
    }
    *sx = Clamp16(cx + int64_t(x) * LoadI16(gCurrentView, VIEWREC_HALF_WIDTH) / zs);
    *sy = Clamp16(cy - int64_t(y) * LoadI16(gCurrentView, VIEWREC_HALF_HEIGHT) / zs);
}

int32_t ClipEdgeToView(int32_t a, int32_t b, int16_t* out) {
    auto reject = [out]() {
        out[0] = 0;
        out[1] = -1;
        return 0;
    };
    if (a < 0 || a >= kViewPointCount || b < 0 || b >= kViewPointCount) return reject();
    int16_t pa[3], pb[3];
    for (int i = 0; i < 3; ++i) {
        pa[i] = gTransformedPoints[a * kViewPointWords + i];
        pb[i] = gTransformedPoints[b * kViewPointWords + i];
    }
    int32_t codeA = gClipCodes[a], codeB = gClipCodes[b];
    if (codeA & codeB) return reject();
    if (codeA | codeB) {
        if (!ClipEnd(pa, codeA, pb, codeB)) return reject();
        if (!ClipEnd(pb, codeB, pa, codeA)) return reject();
    }
    for (int i = 0; i < 3; ++i) {
        gClipEndA[i] = pa[i];
        gClipEndB[i] = pb[i];
    }
    ProjectToScreen(pa[0], pa[1], pa[2], &out[0], &out[1]);
    ProjectToScreen(pb[0], pb[1], pb[2], &out[2], &out[3]);
    return 1;
}

// ---- back-face test -------------------------------------------------------------------------------

// The view-space point of the start of edge reference r, or null for a point
// number outside the work arrays.
static const int16_t* EdgeStart(uint16_t r, const int16_t* edges) {
    int32_t edge = r & kEdgeRefIndex;
    uint16_t point = static_cast<uint16_t>(LoadI16(
        edges, static_cast<size_t>(edge) * T_SHAPEEDGE::kSize +
                   ((r & kEdgeRefReversed) ? T_SHAPEEDGE::kPointB : T_SHAPEEDGE::kPointA)));
    int32_t index = point & 0x7FFF;
    if (index >= kViewPointCount) return nullptr;
    return ((point & 0x8000) ? gExtraPoints : gTransformedPoints) + index * kViewPointWords;
}

int32_t IsFacetBackFacing(const uint8_t* facet, const int16_t* edges) {
    if (LoadU8(facet, T_SHAPEFACET::kVertexCount) < 3) return 0;
    const int16_t* b = EdgeStart(LoadU16(facet, T_SHAPEFACET::kEdgeRefs), edges);
    const int16_t* a = EdgeStart(LoadU16(facet, T_SHAPEFACET::kEdgeRefs + 2), edges);
    const int16_t* c = EdgeStart(LoadU16(facet, T_SHAPEFACET::kEdgeRefs + 4), edges);
    if (!a || !b || !c) return 0;
    int16_t u[3], v[3];
    for (int i = 0; i < 3; ++i) {
        u[i] = static_cast<int16_t>(b[i] - a[i]);
        v[i] = static_cast<int16_t>(c[i] - a[i]);
    }
    int32_t nx = WrapSub(u[1] * v[2], u[2] * v[1]);
    int32_t ny = WrapSub(u[2] * v[0], u[0] * v[2]);
    int32_t nz = WrapSub(u[0] * v[1], u[1] * v[0]);
    int64_t dot = static_cast<int64_t>(nx) * a[0] + static_cast<int64_t>(ny) * a[1] + static_cast<int64_t>(nz) * a[2];
    return dot >= 0 ? -1 : 0;
}
