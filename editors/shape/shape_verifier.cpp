/*
 * Finds facets that spoil drawing and reports them as log text. CheckShapeFacets locates the
 * sections, gathers facet records, positions and normals into a Facets value and hands it to
 * CheckFacets. That tests facets of four or more vertices on their own and compares each facet
 * with the later ones, until Findings reports its limit passed. VerifyShapes turns the findings
 * into text shape by shape. Facets keeps pointers into the shape's data, so the shape must not
 * move during a check.
 */
#include "editors/shape/shape_verifier.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "editors/shape/shape_edit_buffer.h"
#include "editors/shape/shape_editor.h"
#include "editors/shape/shape_normals.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/pointer.h"
#include "engine/core/world_db.h"
#include "engine/progress_window.h"
#include "engine/shape/name_table.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"

namespace {

using Vec = std::array<float, 3>;
constexpr int32_t kFirstStored = 8;
constexpr int32_t kLogFirst = 0, kLogAppend = 1, kLogEnd = 2;
constexpr int32_t kMarkSame = 1, kMarkOther = 2, kMarkOnLine = 4;
// Falls in the gap between finding codes 4 and 6, so it cannot be taken for a finding. ComparePair
// replaces it before returning.
constexpr int32_t kUndecided = 5;

Vec Sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
float Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec Cross(const Vec& a, const Vec& b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
float Length(const Vec& a) { return std::sqrt(Dot(a, a)); }
// The axis along which a cross product's sign is read most reliably. Ties go to the later axis:
// {1, 1, 0} gives 1, and a zero vector gives 2.
int Dominant(const Vec& n) {
    const float x = std::fabs(n[0]), y = std::fabs(n[1]), z = std::fabs(n[2]);
    return x > y && x > z ? 0 : y > z ? 1 : 2;
}
bool Positive(float v) { return v >= 0.0f; }

int32_t SecLength(const uint8_t* s) { return LoadU16(s, T_SHAPESECTION::kLength); }

// One shape's facets, their vertices' points and normals.
struct Facets {
    const uint8_t* edges = nullptr;
    std::vector<const uint8_t*> records;
    std::vector<float> positions;
    std::vector<Vec> normals;

    int32_t Count(size_t f) const { return records[f][T_SHAPEFACET::kVertexCount]; }
    bool MeshHead(size_t f) const { return (records[f][T_SHAPEFACET::kAttributes] & FACET_MESH_HEAD) != 0; }
    int16_t Number(size_t f) const { return int16_t(LoadU16(records[f], T_SHAPEFACET::kNumber)); }
    // Vertex j's point: the starting point of its edge in the facet's direction (-1 when it has none).
    int32_t Point(size_t f, int32_t j) const {
        // A reference packs an edge index with a direction flag. The index is checked against both
        // the stored count and what the section length can hold, so a wrong count does not lead
        // past the section.
        const uint16_t ref = LoadU16(records[f], size_t(T_SHAPEFACET::kEdgeRefs + 2 * j));
        const int32_t e = ref & kEdgeRefIndex;
        const int32_t edges = std::min<int32_t>(LoadU16(this->edges, kSectionCount), (SecLength(this->edges) - kSectionRecords) / T_SHAPEEDGE::kSize);
        if (e >= edges) return -1;
        return LoadU16(this->edges, size_t(kSectionRecords + T_SHAPEEDGE::kSize * e + ((ref & kEdgeRefReversed) ? T_SHAPEEDGE::kPointB : T_SHAPEEDGE::kPointA)));
    }
    Vec At(int32_t p) const {
        if (p < 0 || size_t(3 * p + 2) >= positions.size()) return {0, 0, 0};
        return {positions[size_t(3 * p)], positions[size_t(3 * p + 1)], positions[size_t(3 * p + 2)]};
    }
    Vec V(size_t f, int32_t j) const { return At(Point(f, j)); }
};

struct Findings {
    std::vector<T_VERIFYFINDING>* list;
    int32_t count = 0;
    // False once a thirteenth finding stops the checks.
    bool Add(int32_t code, int16_t a, int16_t b) {
        // The thirteenth finding is counted but not stored; a count of 13 is how ShapeVerifyReport
        // knows to add its dots.
        if (count >= kVerifyMaxFindings) {
            count = kVerifyMaxFindings + 1;
            return false;
        }
        list->push_back({int16_t(code), a, b});
        ++count;
        return true;
    }
};

// Slides a window of three points round the facet, starting at the last vertex so that the closing
// corner is included. A convex facet turns one way throughout, so collecting both marks means
// concave. The caller passes facets of four or more vertices.
int32_t CheckFacetShape(const Facets& s, size_t f) {
    const int32_t n = s.Count(f);
    const int axis = Dominant(s.normals[f]);
    const bool normalPositive = Positive(s.normals[f][size_t(axis)]);
    Vec p0 = s.V(f, n - 2), p1 = s.V(f, n - 1);
    int32_t marks = 0;
    for (int32_t j = 0; j < n; ++j) {
        const Vec p2 = s.V(f, j);
        // Has to come before the cosine, which divides by both lengths; equal neighbours would
        // make one of them zero.
        if (p0 == p1 || p2 == p1) return VERIFY_DUPLICATE_POINTS;
        const Vec a = Sub(p0, p1), b = Sub(p2, p1);
        const float cosine = Dot(a, b) / (Length(a) * Length(b));
        // Nearly straight corners have no reliable turn: a cosine beyond 0.98 either way, about 11
        // degrees from a line, is ignored.
        if (1.0f - std::fabs(cosine) > kVerifyPlanarTolerance) {
            marks |= Positive(Cross(a, b)[size_t(axis)]) == normalPositive ? kMarkSame : kMarkOther;
            if (marks == (kMarkSame | kMarkOther)) return VERIFY_CONCAVE;
        }
        p0 = p1;
        p1 = p2;
    }
    return 0;
}

// Says where B lies relative to A. Vertices are matched by point number first; the others must lie
// in A's plane, or the answer is 0. If B is a triangle on three corners of a four-sided A, shared
// is 3 = nB and the result is VERIFY_CONTAINED; with the roles exchanged it is VERIFY_CONTAINS.
// kUndecided means unshared points were found outside and none inside, so A may still lie in B or
// edges may cross.
int32_t ClassifyAgainstFacet(const Facets& s, size_t A, size_t B, const Vec& N) {
    const int32_t nA = s.Count(A), nB = s.Count(B);
    const int axis = Dominant(N);
    int32_t shared = 0;
    bool inside = false, outside = false;
    for (int32_t j = 0; j < nB; ++j) {
        const int32_t p = s.Point(B, j);
        bool isShared = false;
        for (int32_t k = 0; k < nA && !isShared; ++k) isShared = s.Point(A, k) == p;
        if (isShared) {
            ++shared;
            continue;
        }
        if (nA <= 2) continue;
        const Vec P = s.At(p);
        if (std::fabs(Dot(Sub(P, s.V(A, nA - 1)), N)) > kVerifyTolerance) return 0;
        int32_t marks = 0;
        for (int32_t k = 0; k < nA; ++k) {
            const Vec cur = s.V(A, k), next = s.V(A, (k + 1) % nA);
            const Vec u = Sub(cur, next), v = Sub(next, P);
            const float lu = Length(u), lv = Length(v);
            // A zero length counts as lying on the line, which avoids a division by zero. The
            // distance is lv times the sine, and the max keeps rounding from putting a negative
            // number under the root.
            const float cosine = lu > 0 && lv > 0 ? Dot(u, v) / (lu * lv) : 1.0f;
            const float distance = lv * std::sqrt(std::max(0.0f, 1.0f - cosine * cosine));
            if (distance > kVerifyTolerance)
                marks |= Positive(Cross(u, v)[size_t(axis)]) == Positive(N[size_t(axis)]) ? kMarkSame : kMarkOther;
            else
                marks |= kMarkOnLine;
        }
        // The same side of each edge means inside. On-line marks, alone or with the normal's side,
        // put the point on A's border, which counts as neither.
        if (marks == kMarkSame || marks == kMarkOther) inside = true;
        else if (marks != kMarkOnLine && marks != (kMarkOnLine | kMarkSame)) outside = true;
    }
    if (shared == nA) return shared == nB ? VERIFY_SAME : VERIFY_CONTAINS;
    if (shared == nB) return VERIFY_CONTAINED;
    if (inside && outside) return VERIFY_OVERLAPS;
    if (outside) return kUndecided;
    return VERIFY_CONTAINED;
}

// The edges of a facet: one for two vertices, else all n.
std::vector<std::pair<Vec, Vec>> EdgesOf(const Facets& s, size_t f) {
    const int32_t n = s.Count(f);
    std::vector<std::pair<Vec, Vec>> list;
    for (int32_t k = 0; k < (n == 2 ? 1 : n); ++k) list.push_back({s.V(f, k), s.V(f, (k + 1) % n)});
    return list;
}

// Looks for two edges that cross strictly between their ends, solving a0 + t*dA = b0 + u*dB in the
// first coordinate plane where they are not nearly parallel. Facets that just touch at a corner
// give a t or u of 0 or 1 and are not reported.
int32_t FacetEdgesCross(const Facets& s, size_t A, size_t B) {
    if (s.Count(A) < 2 || s.Count(B) < 2 || (s.Count(A) == 2 && s.Count(B) == 2)) return 0;
    constexpr int kPlanes[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& [b0, b1] : EdgesOf(s, B))
        for (const auto& [a0, a1] : EdgesOf(s, A)) {
            const Vec dA = Sub(a1, a0), dB = Sub(b1, b0), w = Sub(b0, a0);
            for (const auto& plane : kPlanes) {
                const size_t x = size_t(plane[0]), y = size_t(plane[1]);
                const float det = dA[x] * dB[y] - dA[y] * dB[x];
                if (std::fabs(det) <= kVerifyTolerance) continue;
                const float t = (dB[y] * w[x] - dB[x] * w[y]) / det;
                const float u = (dA[y] * w[x] - dA[x] * w[y]) / det;
                if (t >= kVerifyTolerance && t <= 1 - kVerifyTolerance && u >= kVerifyTolerance && u <= 1 - kVerifyTolerance)
                    return VERIFY_OVERLAPS;
                break;
            }
        }
    return 0;
}

// Facets that lie in different planes (or face different ways) give nothing.
int32_t ComparePair(const Facets& s, size_t A, size_t B) {
    const Vec zero{0, 0, 0};
    // A facet without a normal is handled as a line: it has no plane to compare and cannot be the
    // reference for ClassifyAgainstFacet.
    const int32_t cA = s.normals[A] == zero ? 2 : s.Count(A), cB = s.normals[B] == zero ? 2 : s.Count(B);
    bool agree = true;
    for (size_t k = 0; k < 3; ++k) agree = agree && std::fabs(s.normals[A][k] - s.normals[B][k]) <= kVerifyTolerance;
    if (!(cA < 3 || cB < 3 || agree)) return 0;
    const int32_t a = s.Point(A, 1), u = s.Point(B, 0);
    if (a != u && cA >= 3 && std::fabs(Dot(s.normals[A], Sub(s.At(u), s.At(a)))) > kVerifyTolerance) return 0;
    int32_t e = cA >= 3 ? ClassifyAgainstFacet(s, A, B, s.normals[A]) : kUndecided;
    if (e == kUndecided) {
        // With B as the reference the containment codes swap meaning. For a small A inside a large
        // B the first call sees outside points alone; this one answers VERIFY_CONTAINED, which
        // becomes VERIFY_CONTAINS, a lies in b.
        e = cB >= 3 ? ClassifyAgainstFacet(s, B, A, s.normals[B]) : kUndecided;
        if (e == VERIFY_CONTAINS) e = VERIFY_CONTAINED;
        else if (e == VERIFY_CONTAINED) e = VERIFY_CONTAINS;
    }
    if (e == kUndecided) e = FacetEdgesCross(s, A, B);
    return e;
}

// A mesh head's place in the order is kept, but it is never checked.
void CheckFacets(const Facets& s, Findings& found) {
    const size_t count = s.records.size();
    for (size_t A = 0; A < count; ++A) {
        if (s.MeshHead(A)) continue;
        PumpMessages();
        const int32_t n = s.Count(A);
        if (n >= 4) {
            const Vec p1 = s.V(A, 1);
            for (int32_t k = 3; k < n; ++k) {
                const Vec d = Sub(s.V(A, k), p1);
                const float l = Length(d);
                // Measures slope from vertex 1 instead of plain distance, so the allowance grows
                // with the facet: with a unit normal, a point 100 units away may be 2 units off
                // the plane. The first such vertex ends the loop, giving one finding per facet.
                if (l != 0 && std::fabs(Dot(d, s.normals[A]) / l) > kVerifyPlanarTolerance) {
                    if (!found.Add(VERIFY_NOT_PLANAR, s.Number(A), 0)) return;
                    break;
                }
            }
            if (const int32_t r = CheckFacetShape(s, A); r != 0 && !found.Add(r, s.Number(A), 0)) return;
        }
        for (size_t B = A + 1; B < count; ++B) {
            if (s.MeshHead(B)) continue;
            if (const int32_t e = ComparePair(s, A, B); e != 0 && !found.Add(e, s.Number(A), s.Number(B))) return;
        }
    }
}

const char* FindingFormat(int32_t code) {
    switch (code) {
        case VERIFY_CONTAINS:
        case VERIFY_CONTAINED: return " Facet %d contained by Facet %d\r\n";
        case VERIFY_OVERLAPS: return " Facet %d overlaps Facet %d\r\n";
        case VERIFY_SAME: return " Facet %d is the same as Facet %d\r\n";
        case VERIFY_NOT_PLANAR: return " Facet %d is not planar\r\n";
        case VERIFY_CONCAVE: return " Facet %d is concave\r\n";
        default: return " Facet %d has duplicate points\r\n";
    }
}

}  // namespace

int32_t CheckShapeFacets(const uint8_t* shape, const uint8_t* end, std::vector<T_VERIFYFINDING>* findings) {
    findings->clear();
    Facets s;
    const uint8_t* points = nullptr;
    const uint8_t* facets = nullptr;
    for (const uint8_t* p = shape; p + T_SHAPESECTION::kHeadSize <= end;) {
        const int16_t type = LoadI16(p, T_SHAPESECTION::kType);
        const int32_t length = SecLength(p);
        // A length below the head size could keep the walk from advancing, and one past the end
        // would read beyond the shape, so either ends the search.
        if (type == kShapeEndMark || length < T_SHAPESECTION::kHeadSize || p + length > end) break;
        if (type == SHAPE_SECTION_POINTS && !points && length >= kPointsFirst) points = p;
        if (type == SHAPE_SECTION_EDGES && !s.edges && length >= kSectionRecords) s.edges = p;
        if (type == SHAPE_SECTION_FACETS && !facets && length >= kSectionRecords) facets = p;
        p += length;
    }
    if (!s.edges || !facets) return 0;
    const int32_t unit[3] = {1, 1, 1};
    ShapePointPositions(points, 1, unit, &s.positions);
    const uint8_t* fend = facets + SecLength(facets);
    const uint8_t* f = facets + kSectionRecords;
    for (int32_t i = 0; i < LoadU16(facets, kSectionCount) && f + T_SHAPEFACET::kEdgeRefs <= fend; ++i) {
        const int32_t size = T_SHAPEFACET::Size(f[T_SHAPEFACET::kVertexCount]);
        if (f + size > fend) break;
        s.records.push_back(f);
        f += size;
    }
    // Mesh heads and facets of fewer than three vertices keep a zero normal, but hold their slot
    // so that records and normals share one index.
    s.normals.resize(s.records.size(), Vec{0, 0, 0});
    for (size_t k = 0; k < s.records.size(); ++k) {
        if (s.MeshHead(k) || s.Count(k) < 3) continue;
        float n[3];
        FacetPlaneNormal(s.records[k], s.edges, s.positions, n);
        s.normals[k] = {n[0], n[1], n[2]};
    }
    Findings found{findings};
    CheckFacets(s, found);
    return found.count;
}

std::string ShapeVerifyReport(const char* name, int32_t number, int32_t count, const std::vector<T_VERIFYFINDING>& findings) {
    char line[128];
    std::string report;
    if (name && *name) std::snprintf(line, sizeof line, "\r\nShape %s\r\n", name);
    else std::snprintf(line, sizeof line, "\r\nShape %d\r\n", number);
    report += line;
    for (const T_VERIFYFINDING& f : findings) {
        // Codes 2, 3 and 4 name the later facet first.
        const bool later = f.code == VERIFY_CONTAINED || f.code == VERIFY_OVERLAPS || f.code == VERIFY_SAME;
        std::snprintf(line, sizeof line, FindingFormat(f.code), later ? f.b : f.a, later ? f.a : f.b);
        report += line;
    }
    if (count > kVerifyMaxFindings) report += " ...\r\n";
    return report;
}

uint32_t VerifyShapes(int32_t n) {
    BusyPointer busy;
    int32_t total = 0;
    int32_t mode = kLogFirst;
    const uint8_t* end = gShapeBlock + gShapeBlockUsed;
    std::vector<T_VERIFYFINDING> findings;
    // With n = -1 the whole range is visited; numbers without a record, or whose record lies
    // outside the chunk's used part, are passed over below.
    for (int32_t k = -1; k <= kMaxShapeNumber; ++k) {
        if (n != -1 && n != k) continue;
        const uint8_t* shape = ShapeRecordOf(k);
        // The shape under edit is read from the edit buffer, which the commit made equal to the chunk's.
        const bool edited = gShapeEditBuffer && shape == gShapeEditBuffer;
        if (!shape || (!edited && (shape < gShapeBlock || shape >= end))) continue;
        const int32_t count = CheckShapeFacets(shape, edited ? gShapeEditBuffer + gShapeEditUsed : end, &findings);
        if (count == 0) {
            // Called without text too, so the user can abort during a long run of shapes that have
            // no findings.
            if (ShowProgressLog(nullptr, mode)) return RESULT_CANCEL;
            mode = kLogAppend;
            continue;
        }
        total += count;
        // Zeroed and one byte longer than the field, so a name that fills the field is still
        // terminated.
        char name[T_SHAPENAME::kNameSize + 1] = {};
        if (k >= 0 && gShapeNameTable)
            if (const uint8_t* rec = NameTableFind(gShapeNameTable, end, uint16_t(k), NAME_KIND_SHAPE))
                std::memcpy(name, rec + T_SHAPENAME::kName, T_SHAPENAME::kNameSize);
        const std::string report = ShapeVerifyReport(name, k, count, findings);
        if (ShowProgressLog(report.c_str(), mode)) return RESULT_CANCEL;
        mode = kLogAppend;
    }
    if (total == 0) ShowProgressLog("\r\nNo shape errors", mode);
    ShowProgressLog(nullptr, kLogEnd);
    return RESULT_OK;
}

void VerifyCurrentShape() {
    if (!gShapeEditObject) return;
    const int32_t n = LoadI16(gShapeEditObject, OBJ_SHAPE);
    if (n < 0) return;
    if (gShapeEditModified) CommitShapeEditBuffer();
    VerifyShapes(n);
}

void VerifyAllShapes() {
    if (gShapeEditObject && gShapeEditModified) CommitShapeEditBuffer();
    VerifyShapes(-1);
}
