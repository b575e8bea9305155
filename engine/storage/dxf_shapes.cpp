// Facets of a drawing block to shapes: shape-unit points, shared edges with a
// direction, built facets, the block's sub-object tree and one stored shape
// per sub-object that holds facets.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/shape/shape_data.h"
#include "engine/shell_services.h"
#include "engine/storage/dxf_local.h"

uint8_t* gDxfCurrentBlock;
int16_t gDxfLightPosition[3];
int32_t gDxfUseLevels;
int16_t gDxfNodeCount;
int32_t gDxfVertexCount;
int32_t gDxfEdgeCount;
int32_t gDxfFaceCount;

uint8_t* gDxfShapes;
int32_t gDxfShapeBytes;
uint8_t* gDxfShapeNames;
int32_t gDxfShapeNameBytes;
int32_t gDxfShapeCount;

namespace {

constexpr int32_t kCornerPoints = 8;
constexpr uint32_t kEdgeReversed = 0x80000000u;
constexpr uint16_t kShapeEdgeReversed = 0x8000;
constexpr uint8_t kFaceMeshHeader = 0x10;
constexpr int32_t kSizeSectionValue = 1000;
constexpr int32_t kOneObjectPairs = 12;
// A block's points are numbered in 16 bits (its edge list holds two point
// numbers + 8 as uint16): a block with more is refused with this text, not
// with the per-part limit's.
constexpr const char* kDrawingPointsFull =
    "A block of the drawing has more than %d points, the most its point list can number. Cut the drawing into "
    "blocks.";

struct Point {
    int16_t x, y, z;
};
struct Face {
    uint8_t flags = 0;
    int32_t colour = 0;
    std::vector<uint32_t> edges;  // edge index, kEdgeReversed when used backwards
};

std::vector<Point> sPoints;
std::vector<uint32_t> sEdges;  // first point + 8 in the low half, second in the high half
std::vector<Face> sFaces;
double sScale[3];

void Clear() {
    sPoints.clear();
    sEdges.clear();
    sFaces.clear();
    gDxfVertexCount = gDxfEdgeCount = gDxfFaceCount = 0;
}

double LoadD(const uint8_t* b, int32_t off) { return fwbytes::Load<double>(b, off); }
void StoreD(uint8_t* b, int32_t off, double v) { fwbytes::Store<double>(b, off, v); }

uint16_t EdgeFrom(uint32_t ref) {
    uint32_t e = sEdges[ref & ~kEdgeReversed];
    return (ref & kEdgeReversed) ? uint16_t(e >> 16) : uint16_t(e & 0xFFFF);
}

// Checks the facet list the converter filled: every record inside the
// list's length and every coordinate finite.
bool FacetListSound() {
    if (gDxfFacetCount < 0 || gDxfFacetBytes < 0 || (gDxfFacetCount > 0 && !gDxfFacets)) return false;
    int32_t off = 0;
    for (int32_t i = 0; i < gDxfFacetCount; ++i) {
        if (off + kDxfFacetHead > gDxfFacetBytes) return false;
        int32_t n = LoadU8(gDxfFacets, off);
        int32_t size = n * kDxfVertexSize + kDxfFacetHead;
        if (off + size > gDxfFacetBytes) return false;
        for (int32_t v = 0; v < n; ++v)
            for (int a = 0; a < 3; ++a)
                if (!std::isfinite(LoadD(gDxfFacets, off + kDxfFacetHead + v * kDxfVertexSize + DXFVERTEX_X + 8 * a)))
                    return false;
        off += size;
    }
    return true;
}

// Step 2 of the build: the block's box over its facets and inserts.
void ComputeBox(uint8_t* block, uint8_t* inserts, int32_t insertCount) {
    for (int a = 0; a < 3; ++a) {
        StoreD(block, DXFBLOCK_MAX + 8 * a, -__DBL_MAX__);
        StoreD(block, DXFBLOCK_MIN + 8 * a, __DBL_MAX__);
    }
    auto extend = [&](const uint8_t* p) {
        for (int a = 0; a < 3; ++a) {
            double v = LoadD(p, 8 * a);
            if (!std::isfinite(v)) continue;
            StoreD(block, DXFBLOCK_MAX + 8 * a, std::max(LoadD(block, DXFBLOCK_MAX + 8 * a), v));
            StoreD(block, DXFBLOCK_MIN + 8 * a, std::min(LoadD(block, DXFBLOCK_MIN + 8 * a), v));
        }
    };
    int32_t off = 0;
    for (int32_t i = 0; i < gDxfFacetCount; ++i) {
        int32_t n = LoadU8(gDxfFacets, off);
        for (int32_t v = 0; v < n; ++v) extend(gDxfFacets + off + kDxfFacetHead + v * kDxfVertexSize + DXFVERTEX_X);
        off += n * kDxfVertexSize + kDxfFacetHead;
    }
    for (int32_t k = 0; k < insertCount; ++k) extend(inserts + k * kDxfInsertSize + DXFINSERT_AT);
}

// Shape-unit coordinate of a drawing coordinate on an axis; a flat axis
// (no extent) puts every point at 0.
int16_t ShapeUnit(double v, double min, double scale) {
    double u = (v - min) * scale;
    if (!std::isfinite(u) || u < 0) return 0;
    return int16_t(std::min(u, kDxfShapeUnits));
}

// The point, edge and facet lists (activity 2). False when stopped or failed.
bool BuildLists(uint8_t* block) {
    gDxfActivity = DXFACT_FACET_LIST;
    double min[3], max[3];
    for (int a = 0; a < 3; ++a) {
        min[a] = LoadD(block, DXFBLOCK_MIN + 8 * a);
        max[a] = LoadD(block, DXFBLOCK_MAX + 8 * a);
    }
    double half[3] = {(max[0] - min[0]) / 2, (max[1] - min[1]) / 2, (max[2] - min[2]) / 2};
    std::map<std::tuple<int, int16_t, int16_t, int16_t>, int32_t> pointAt;
    std::map<std::pair<uint16_t, uint16_t>, int32_t> edgeAt;
    int32_t off = 0;
    for (int32_t i = 0; i < gDxfFacetCount; ++i) {
        if (AskDxfInterrupted() != 0) return false;
        uint8_t* rec = gDxfFacets + off;
        int32_t n = LoadU8(rec, DXFFACET_COUNT);
        off += n * kDxfVertexSize + kDxfFacetHead;
        Face face;
        face.colour = LoadI32(rec, DXFFACET_COLOUR);
        if (face.colour < 0 || face.colour > 256) {
            ReportDxfError("Facet %d has colour %d", i + 1, face.colour);
            return false;
        }
        if (LoadI16(rec, DXFFACET_KIND) == DXFFACET_KIND_MESH) {
            // A mesh header keeps the mesh's rows and columns.
            face.flags = kFaceMeshHeader;
            for (int32_t v = 0; v < std::min(n, 2); ++v) {
                double x = LoadD(rec, kDxfFacetHead + v * kDxfVertexSize + DXFVERTEX_X);
                face.edges.push_back(uint32_t(int32_t(std::clamp(x, -1e9, 1e9))));
            }
            sFaces.push_back(std::move(face));
            continue;
        }
        std::vector<uint16_t> numbers(static_cast<size_t>(n));
        for (int32_t v = 0; v < n; ++v) {
            uint8_t* vx = rec + kDxfFacetHead + v * kDxfVertexSize;
            double d[3];
            int16_t s[3];
            for (int a = 0; a < 3; ++a) {
                d[a] = LoadD(vx, DXFVERTEX_X + 8 * a);
                s[a] = ShapeUnit(d[a], min[a], sScale[a]);
            }
            int octant = int(d[0] - min[0] > half[0]) | int(d[1] - min[1] > half[1]) << 4 |
                         int(d[2] - min[2] > half[2]) << 8;
            auto key = std::make_tuple(octant, s[0], s[1], s[2]);
            auto found = pointAt.find(key);
            int32_t p;
            if (found != pointAt.end()) {
                p = found->second;
            } else {
                if (int32_t(sPoints.size()) >= kDxfMaxPoints) {
                    ReportDxfError(kDrawingPointsFull, kDxfMaxPoints);
                    return false;
                }
                p = int32_t(sPoints.size());
                sPoints.push_back({s[0], s[1], s[2]});
                pointAt.emplace(key, p);
            }
            numbers[size_t(v)] = uint16_t(p + kCornerPoints);
            StoreI16(vx, DXFVERTEX_POINT, int16_t(p));
        }
        for (int32_t v = 0; v < n; ++v) {
            uint16_t a = numbers[size_t(v)], b = numbers[size_t((v + 1) % n)];
            if (a == b) continue;
            auto fwd = edgeAt.find({a, b});
            if (fwd != edgeAt.end()) {
                face.edges.push_back(uint32_t(fwd->second));
                continue;
            }
            auto back = edgeAt.find({b, a});
            if (back != edgeAt.end()) {
                face.edges.push_back(uint32_t(back->second) | kEdgeReversed);
                continue;
            }
            int32_t e = int32_t(sEdges.size());
            sEdges.push_back(uint32_t(a) | uint32_t(b) << 16);
            edgeAt.emplace(std::make_pair(a, b), e);
            face.edges.push_back(uint32_t(e));
        }
        if (face.edges.empty()) continue;
        if (int32_t(face.edges.size()) > kDxfMaxFacetEdges) {
            char text[160];
            std::snprintf(text, sizeof text, "Facet number %d of %d has %d lines", int(sFaces.size()),
                          int(gDxfFacetCount), int(face.edges.size()));
            AlertBox(text, ALERT_WARNING, ALERT_BUTTONS_OK);
            gDxfState = DXFSTATE_ABANDON;
            return false;
        }
        sFaces.push_back(std::move(face));
        gDxfVertexCount = int32_t(sPoints.size());
        gDxfEdgeCount = int32_t(sEdges.size());
        gDxfFaceCount = int32_t(sFaces.size());
    }
    gDxfVertexCount = int32_t(sPoints.size());
    gDxfEdgeCount = int32_t(sEdges.size());
    gDxfFaceCount = int32_t(sFaces.size());
    return true;
}

// ---- sub-object nodes ------------------------------------------------------------------------------

struct Node {
    int16_t kind = DXFNODE_KIND_GROUP, parent = -1, child = -1, sibling = -1;
    int16_t origin[3] = {0, 0, 0}, position[3] = {0, 0, 0};
    double factor[3] = {1.0, 1.0, 1.0};
    int16_t shape = -1;
    std::vector<int32_t> facets;  // 1-based built facet numbers
};

void ComputeBounds(std::vector<Node>& nodes, int32_t j) {
    Node& n = nodes[size_t(j)];
    int32_t lo[3] = {0x4000, 0x4000, 0x4000}, hi[3] = {0, 0, 0};
    for (int32_t f : n.facets) {
        if (f < 1) continue;
        for (uint32_t ref : sFaces[size_t(f - 1)].edges) {
            if (sFaces[size_t(f - 1)].flags & kFaceMeshHeader) break;
            uint32_t e = sEdges[ref & ~kEdgeReversed];
            for (uint16_t p : {uint16_t(e & 0xFFFF), uint16_t(e >> 16)}) {
                const Point& q = sPoints[size_t(p - kCornerPoints)];
                const int16_t c[3] = {q.x, q.y, q.z};
                for (int a = 0; a < 3; ++a) {
                    lo[a] = std::min<int32_t>(lo[a], c[a]);
                    hi[a] = std::max<int32_t>(hi[a], c[a]);
                }
            }
        }
    }
    for (int a = 0; a < 3; ++a) {
        if (hi[a] < lo[a]) hi[a] = lo[a] = 0;
        n.origin[a] = int16_t(lo[a]);
        n.factor[a] = double(hi[a] - lo[a]) / kDxfShapeUnits;
        int32_t pos = lo[a];
        for (int32_t p = n.parent; p >= 0; p = nodes[size_t(p)].parent) pos -= nodes[size_t(p)].position[a];
        n.position[a] = int16_t(pos);
    }
}

std::vector<Node> BuildTree(uint8_t* block, bool hasInserts) {
    std::vector<Node> nodes(1);
    nodes[0].kind = DXFNODE_KIND_FACETS;
    if (!(gDxfOptions & DXFOPT_ONE_OBJECT))
        for (int32_t f = 1; f <= int32_t(sFaces.size()); ++f) nodes[0].facets.push_back(f);
    ComputeBounds(nodes, 0);
    if (hasInserts) {
        Node holder = nodes[0];
        holder.parent = 0;
        holder.child = holder.sibling = -1;
        Node group;
        group.child = 1;
        for (int a = 0; a < 3; ++a) {
            double m = LoadD(block, DXFBLOCK_MIN + 8 * a);
            group.origin[a] = int16_t(std::clamp(m, -32768.0, 32767.0));
        }
        for (double& f : group.factor) f = 0.0;
        nodes = {group, holder};
        for (double& f : nodes[0].factor) f = 1.0;
        ComputeBounds(nodes, 1);
    }
    return nodes;
}

// ---- turning facets outward ("Facet direction calculation") -----------------------------------------

uint16_t EdgeTo(uint32_t ref) {
    uint32_t e = sEdges[ref & ~kEdgeReversed];
    return (ref & kEdgeReversed) ? uint16_t(e & 0xFFFF) : uint16_t(e >> 16);
}

// Number of facets that go with the mesh header at list position k (its
// rows times columns members, cut to what the list holds).
size_t MeshMembers(const std::vector<int32_t>& list, size_t k) {
    const Face& face = sFaces[size_t(list[k] - 1)];
    int64_t members = face.edges.size() == 2 ? int64_t(int32_t(face.edges[0])) * int32_t(face.edges[1]) : 0;
    return size_t(std::clamp<int64_t>(members, 0, int64_t(list.size() - k - 1)));
}

// The node's facet numbers without mesh headers and the facets of their meshes.
std::vector<int32_t> PlainFacets(const std::vector<int32_t>& list) {
    std::vector<int32_t> out;
    for (size_t k = 0; k < list.size(); ++k) {
        const int32_t f = list[k];
        if (f < 1 || f > int32_t(sFaces.size())) continue;
        const Face& face = sFaces[size_t(f - 1)];
        if (face.flags & kFaceMeshHeader) {
            k += MeshMembers(list, k);
            continue;
        }
        out.push_back(f);
    }
    return out;
}

// The plane of a facet through the start of its first edge (T) and its second
// edge (from A to H), normal (T - A) x (H - A), reduced so that facets on one
// plane share it: the normal divided by its components' common divisor with
// its first non-zero component positive, and the offset n . A. `sign` is -1 when the
// facet's own normal points the other way. False for a facet whose three
// points do not span a plane.
using PlaneKey = std::tuple<int64_t, int64_t, int64_t, int64_t>;

bool PlaneKeyOf(const Face& face, PlaneKey* key, int32_t* sign) {
    if (face.edges.size() < 2) return false;
    const Point& t = sPoints[size_t(EdgeFrom(face.edges[0]) - kCornerPoints)];
    const Point& a = sPoints[size_t(EdgeFrom(face.edges[1]) - kCornerPoints)];
    const Point& h = sPoints[size_t(EdgeTo(face.edges[1]) - kCornerPoints)];
    const int64_t u[3] = {t.x - a.x, t.y - a.y, t.z - a.z}, v[3] = {h.x - a.x, h.y - a.y, h.z - a.z};
    int64_t n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const int64_t g = std::gcd(std::gcd(std::llabs(n[0]), std::llabs(n[1])), std::llabs(n[2]));
    if (g == 0) return false;
    *sign = (n[0] != 0 ? n[0] : n[1] != 0 ? n[1] : n[2]) < 0 ? -1 : 1;
    for (int64_t& c : n) c = c / g * *sign;
    *key = {n[0], n[1], n[2], n[0] * a.x + n[1] * a.y + n[2] * a.z};
    return true;
}

// The side of point p (number + 8) of a reduced plane: sign of d - n . p.
int32_t KeySide(const PlaneKey& key, uint16_t p) {
    const Point& q = sPoints[size_t(p - kCornerPoints)];
    const int64_t d = std::get<3>(key) - (std::get<0>(key) * q.x + std::get<1>(key) * q.y + std::get<2>(key) * q.z);
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

// Reverses a facet: its edges in reverse order, each used the other way.
void TurnFace(Face& face) {
    std::reverse(face.edges.begin(), face.edges.end());
    for (uint32_t& r : face.edges) r ^= kEdgeReversed;
}

// Sorts the facets by score, largest first: a comb sort with shrink factor
// 4/3 whose gaps 9 and 10 become 11.
void CombSortByScore(std::vector<int32_t>& order, const std::vector<int32_t>& score) {
    size_t gap = order.size();
    for (bool swapped = true; gap > 1 || swapped;) {
        gap = gap * 3 / 4;
        if (gap == 9 || gap == 10) gap = 11;
        if (gap < 1) gap = 1;
        swapped = false;
        for (size_t i = 0; i + gap < order.size(); ++i)
            if (score[size_t(order[i])] < score[size_t(order[i + gap])]) {
                std::swap(order[i], order[i + gap]);
                swapped = true;
            }
    }
}

// Turns the facets of one node so that neighbours agree, starting from the
// facets with the clearest side. False when stopped.
bool OrientNode(const Node& node) {
    const std::vector<int32_t> facets = PlainFacets(node.facets);
    if (facets.empty()) return true;
    std::vector<uint16_t> points;
    for (int32_t f : facets)
        for (uint32_t r : sFaces[size_t(f - 1)].edges)
            for (uint16_t p : {EdgeFrom(r), EdgeTo(r)}) points.push_back(p);
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    const size_t n = facets.size();
    std::vector<int32_t> score(n, 0), order(n);
    std::vector<char> turn(n, 0), done(n, 0);
    std::map<uint32_t, std::vector<size_t>> byEdge;  // edge index -> facets (positions) using it
    // The points below and above each plane, counted once for all the
    // facets on it.
    std::map<PlaneKey, std::pair<int32_t, int32_t>> below;
    const int32_t all = int32_t(points.size());
    for (size_t k = 0; k < n; ++k) {
        order[k] = int32_t(k);
        const Face& face = sFaces[size_t(facets[k] - 1)];
        for (uint32_t r : face.edges) byEdge[r & ~kEdgeReversed].push_back(k);
        if (face.edges.size() <= 1) continue;
        PlaneKey key;
        int32_t sign = 1, l = 0;
        if (PlaneKeyOf(face, &key, &sign)) {
            auto it = below.find(key);
            if (it == below.end()) {
                int32_t under = 0, over = 0;
                for (uint16_t p : points) {
                    const int32_t side = KeySide(key, p);
                    under += side < 0;
                    over += side > 0;
                }
                it = below.emplace(key, std::make_pair(under, over)).first;
            }
            l = sign > 0 ? it->second.first : it->second.second;
        }
        const int32_t m = all - l;
        score[k] = std::max(l, m);
        turn[k] = l >= m;
    }
    if (AskDxfInterrupted() != 0) return false;
    CombSortByScore(order, score);
    for (int32_t start : order) {
        if (done[size_t(start)]) continue;
        if (turn[size_t(start)]) TurnFace(sFaces[size_t(facets[size_t(start)] - 1)]);
        done[size_t(start)] = 1;
        std::vector<size_t> pending{size_t(start)};
        while (!pending.empty()) {
            const size_t k = pending.back();
            pending.pop_back();
            const Face& face = sFaces[size_t(facets[k] - 1)];
            for (uint32_t r : face.edges)
                for (size_t g : byEdge[r & ~kEdgeReversed]) {
                    if (done[g]) continue;
                    Face& other = sFaces[size_t(facets[g] - 1)];
                    done[g] = 1;
                    // A neighbour that runs along the shared edge the same way is turned.
                    for (uint32_t o : other.edges)
                        if ((o & ~kEdgeReversed) == (r & ~kEdgeReversed)) {
                            if ((o & kEdgeReversed) == (r & kEdgeReversed)) TurnFace(other);
                            break;
                        }
                    pending.push_back(g);
                }
        }
        if (AskDxfInterrupted() != 0) return false;
    }
    return true;
}

// ---- chaining coplanar facets ("Auto-grouping") -----------------------------------------------------

constexpr uint8_t kFaceChained = 0x40;
constexpr int16_t kFarCorner = 0x4000;

// The side of (x, y, z) of the facet's plane (as PlaneKeyOf takes it): sign of
// (A - p) . n.
int32_t PlaneSideOf(const Face& face, int64_t x, int64_t y, int64_t z) {
    if (face.edges.size() < 2) return 0;
    const Point& t = sPoints[size_t(EdgeFrom(face.edges[0]) - kCornerPoints)];
    const Point& a = sPoints[size_t(EdgeFrom(face.edges[1]) - kCornerPoints)];
    const Point& h = sPoints[size_t(EdgeTo(face.edges[1]) - kCornerPoints)];
    const int64_t u[3] = {t.x - a.x, t.y - a.y, t.z - a.z}, v[3] = {h.x - a.x, h.y - a.y, h.z - a.z};
    const int64_t n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const int64_t d = (a.x - x) * n[0] + (a.y - y) * n[1] + (a.z - z) * n[2];
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

bool SharesEndPoint(const Face& f, const Face& g) {
    for (uint32_t r : f.edges)
        for (uint32_t s : g.edges)
            for (uint16_t p : {EdgeFrom(r), EdgeTo(r)})
                if (p == EdgeFrom(s) || p == EdgeTo(s)) return true;
    return false;
}

// Whether g lies in f's plane: a two-edge facet beside the other shares an
// end point with it; otherwise every point of g satisfies f's plane exactly.
bool SamePlane(const Face& f, const Face& g) {
    if (&f == &g || f.edges.size() <= 1 || g.edges.size() <= 1) return false;
    if (f.edges.size() == 2 || g.edges.size() == 2) return SharesEndPoint(f, g);
    for (uint32_t s : g.edges) {
        const Point& p = sPoints[size_t(EdgeFrom(s) - kCornerPoints)];
        if (PlaneSideOf(f, p.x, p.y, p.z) != 0) return false;
    }
    return true;
}

// Whether the facet's edges run round in one loop, each from where the one
// before it ends: then its start points are its end points, whichever way
// round it is turned.
bool ClosedLoop(const Face& face) {
    for (size_t k = 0; k < face.edges.size(); ++k)
        if (EdgeTo(face.edges[k]) != EdgeFrom(face.edges[(k + 1) % face.edges.size()])) return false;
    return true;
}

// Where ChainNode looks for the facets that may lie in a facet's plane, so
// that it need not test every facet of the node against each chain member:
// closed facets of three or more edges whose points span a plane, by that
// plane; every facet by its end points (for the two-edge facets); the open
// facets and those whose first points span no plane in one list. A facet
// keeps its edges until it is chained, so its place in the index holds; each
// list drops the chained facets as it is read.
class ChainIndex {
public:
    ChainIndex(const std::vector<int32_t>& facets, const std::vector<int32_t>& next, const std::vector<int32_t>& prev)
        : next_(next), prev_(prev), all_(facets) {
        for (int32_t f : facets) {
            const Face& face = sFaces[size_t(f - 1)];
            if (face.edges.size() < 2) continue;
            for (uint32_t r : face.edges)
                for (uint16_t p : {EdgeFrom(r), EdgeTo(r)}) {
                    std::vector<int32_t>& at = byPoint_[p];
                    if (at.empty() || at.back() != f) at.push_back(f);
                }
            if (face.edges.size() == 2) continue;
            // A closed facet whose first three points span a plane that its
            // points leave can lie in no other plane: only a chain member
            // without a plane takes it (from all_).
            PlaneKey key;
            int32_t sign;
            if (!ClosedLoop(face) || !PlaneKeyOf(face, &key, &sign)) other_.push_back(f);
            else if (OnPlane(face, key)) byPlane_[key].push_back(f);
        }
    }

    // The facets not yet chained that SamePlane(from, ...) may accept, each
    // once, in no order.
    void Candidates(const Face& from, std::vector<int32_t>* out) {
        out->clear();
        if (from.edges.size() <= 1) return;
        if (from.edges.size() >= 3) {
            PlaneKey key;
            int32_t sign;
            if (!PlaneKeyOf(from, &key, &sign)) {
                // No plane: every point satisfies it.
                Take(all_, out);
            } else {
                auto it = byPlane_.find(key);
                if (it != byPlane_.end()) Take(it->second, out);
                Take(other_, out);
            }
        }
        // The two-edge facets that share an end point with it (with a
        // two-edge facet every facet that does).
        for (uint32_t r : from.edges)
            for (uint16_t p : {EdgeFrom(r), EdgeTo(r)}) {
                auto it = byPoint_.find(p);
                if (it == byPoint_.end()) continue;
                for (int32_t g : it->second)
                    if (Free(g) && (from.edges.size() == 2 || sFaces[size_t(g - 1)].edges.size() == 2)) out->push_back(g);
            }
        std::sort(out->begin(), out->end());
        out->erase(std::unique(out->begin(), out->end()), out->end());
    }

private:
    static bool OnPlane(const Face& face, const PlaneKey& key) {
        for (uint32_t r : face.edges)
            if (KeySide(key, EdgeFrom(r)) != 0) return false;
        return true;
    }
    bool Free(int32_t g) const { return next_[size_t(g)] == -1 && prev_[size_t(g)] == -1; }
    // Appends the list's free facets and keeps only those in it.
    void Take(std::vector<int32_t>& list, std::vector<int32_t>* out) {
        size_t kept = 0;
        for (int32_t g : list)
            if (Free(g)) {
                out->push_back(g);
                list[kept++] = g;
            }
        list.resize(kept);
    }

    const std::vector<int32_t>& next_;
    const std::vector<int32_t>& prev_;
    std::vector<int32_t> all_;
    std::map<PlaneKey, std::vector<int32_t>> byPlane_;
    std::map<uint16_t, std::vector<int32_t>> byPoint_;
    std::vector<int32_t> other_;
};

// Chains the coplanar facets of one node and rewrites its facet list so that
// each chain stands together where its first member was. False when stopped.
bool ChainNode(Node& node) {
    const std::vector<int32_t> facets = PlainFacets(node.facets);
    std::vector<int32_t> next(sFaces.size() + 1, -1), prev(sFaces.size() + 1, -1);  // by facet number
    // Each facet's first place in the node's list: the candidates are taken
    // in the list's order.
    std::vector<int32_t> place(sFaces.size() + 1, -1);
    for (size_t k = 0; k < facets.size(); ++k)
        if (place[size_t(facets[k])] < 0) place[size_t(facets[k])] = int32_t(k);
    ChainIndex index(facets, next, prev);
    std::vector<int32_t> candidates;
    for (int32_t f : facets) {
        if (next[size_t(f)] != -1 || prev[size_t(f)] != -1 || sFaces[size_t(f - 1)].edges.size() < 3) continue;
        const Face& first = sFaces[size_t(f - 1)];
        // The reference point: the origin, or the far corner when the origin lies on the plane.
        int64_t r = PlaneSideOf(first, 0, 0, 0) != 0 ? 0 : kFarCorner;
        const int32_t side = PlaneSideOf(first, r, r, r);
        int32_t last = f;
        std::vector<int32_t> search{f};
        while (!search.empty()) {
            const Face& from = sFaces[size_t(search.back() - 1)];
            search.pop_back();
            index.Candidates(from, &candidates);
            std::sort(candidates.begin(), candidates.end(),
                      [&](int32_t a, int32_t b) { return place[size_t(a)] < place[size_t(b)]; });
            for (int32_t g : candidates) {
                if (g == f || prev[size_t(g)] != -1 || next[size_t(g)] != -1) continue;
                Face& other = sFaces[size_t(g - 1)];
                if (!SamePlane(from, other)) continue;
                if (other.edges.size() >= 3 && PlaneSideOf(other, r, r, r) != side) TurnFace(other);
                next[size_t(last)] = g;
                prev[size_t(g)] = last;
                last = g;
                search.push_back(g);
            }
        }
        if (AskDxfInterrupted() != 0) return false;
    }
    // The list rewritten: a chain comes whole at its first member's place.
    std::vector<int32_t> list;
    std::vector<char> placed(sFaces.size() + 1, 0);
    for (int32_t f : node.facets) {
        if (f < 1 || f > int32_t(sFaces.size())) {
            list.push_back(f);
            continue;
        }
        if (placed[size_t(f)]) continue;
        int32_t head = f;
        for (size_t guard = 0; prev[size_t(head)] != -1 && guard < sFaces.size(); ++guard) head = prev[size_t(head)];
        for (int32_t g = head; g != -1 && !placed[size_t(g)]; g = next[size_t(g)]) {
            placed[size_t(g)] = 1;
            if (g != head) sFaces[size_t(g - 1)].flags |= kFaceChained;
            list.push_back(g);
        }
    }
    node.facets = std::move(list);
    return true;
}

// ---- cutting space into octants ("Cookie Cutter") and merging small groups -----------------------

constexpr int32_t kCutCentre = 8192;
constexpr int32_t kCutHalfSize = 4096;
// Sub-objects become world objects, whose numbers are int16.
constexpr int32_t kDxfMaxNodes = kDxfMaxObjects;

class SpaceCutter {
public:
    explicit SpaceCutter(std::vector<Node>& nodes) : nodes_(nodes) {
        for (size_t p = 0; p < sPoints.size(); ++p)
            pointAt_.emplace(std::make_tuple(sPoints[p].x, sPoints[p].y, sPoints[p].z), int32_t(p));
        for (size_t e = 0; e < sEdges.size(); ++e)
            edgeAt_.emplace(std::make_pair(uint16_t(sEdges[e] & 0xFFFF), uint16_t(sEdges[e] >> 16)), int32_t(e));
    }

    // Cuts node r with the limit L (facet-limit form when not above 0, else
    // the packed level counts) around the centre c with half size d. False
    // when stopped or failed (reported).
    bool Cut(int32_t r, int32_t limit, const int32_t c[3], int32_t d) {
        if (r < 0) return true;
        if (AskDxfInterrupted() != 0) return false;
        int32_t levels[3] = {limit & 0xFF, (limit >> 8) & 0xFF, (limit >> 16) & 0xFF};
        bool byLevels = limit > 0;
        // A box that cannot be halved again ends the cutting.
        if (d <= 0) return true;
        if (!byLevels) {
            // A node at the limit stays whole.
            if (int32_t(nodes_[size_t(r)].facets.size()) <= -limit) return true;
        } else if (levels[0] == 0 && levels[1] == 0 && levels[2] == 0) {
            ReportDxfError("The cookie cutter has no bisections on any axis");
            return false;
        }
        // slots[k] holds the part on the positive (0) or negative (1) side of
        // each axis cut so far, k = x | y << 1 | z << 2.
        int32_t slots[8] = {r, -1, -1, -1, -1, -1, -1, -1};
        for (int axis = 0; axis < 3; ++axis) {
            int32_t next[8];
            std::fill(next, next + 8, -1);
            for (int k = 0; k < (1 << axis); ++k) {
                if (slots[k] < 0) continue;
                if (byLevels && levels[axis] == 0) {
                    next[k] = slots[k];
                    continue;
                }
                int32_t parts[2];
                if (!CutNode(slots[k], axis, c[axis], parts)) return false;
                next[k] = parts[0];
                next[k | (1 << axis)] = parts[1];
            }
            std::copy(next, next + 8, slots);
        }
        int32_t nextLimit = limit;
        if (byLevels) {
            for (int32_t& n : levels)
                if (n > 0) --n;
            if (levels[0] == 0 && levels[1] == 0 && levels[2] == 0) return true;
            nextLimit = levels[0] | levels[1] << 8 | levels[2] << 16;
        }
        for (int k = 0; k < 8; ++k) {
            int32_t centre[3];
            for (int a = 0; a < 3; ++a) centre[a] = c[a] + ((k >> a) & 1 ? -d : d);
            if (!Cut(slots[k], nextLimit, centre, d / 2)) return false;
        }
        return true;
    }

private:
    // Side of point p (number + 8) of the plane coordinate = at on the axis.
    static int32_t Side(uint16_t p, int axis, int32_t at) {
        const Point& q = sPoints[size_t(p - kCornerPoints)];
        const int32_t v = axis == 0 ? q.x : axis == 1 ? q.y : q.z;
        return v < at ? -1 : v > at ? 1 : 0;
    }

    static int64_t FloorDiv(int64_t a, int64_t b) {
        int64_t q = a / b;
        return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
    }

    // The point where the edge from p to q crosses the plane, truncated,
    // worked from the lower point number so both facets of an edge agree.
    bool CrossingPoint(uint16_t p, uint16_t q, int axis, int32_t at, uint16_t& out) {
        if (q < p) std::swap(p, q);
        const Point& a = sPoints[size_t(p - kCornerPoints)];
        const Point& b = sPoints[size_t(q - kCornerPoints)];
        const int64_t ca[3] = {a.x, a.y, a.z}, cb[3] = {b.x, b.y, b.z};
        const int64_t num = at - ca[axis], den = cb[axis] - ca[axis];
        int16_t r[3];
        for (int k = 0; k < 3; ++k) r[k] = int16_t(ca[k] + FloorDiv(num * (cb[k] - ca[k]), den));
        auto key = std::make_tuple(r[0], r[1], r[2]);
        auto found = pointAt_.find(key);
        if (found != pointAt_.end()) {
            out = uint16_t(found->second + kCornerPoints);
            return true;
        }
        if (int32_t(sPoints.size()) >= kDxfMaxPoints) {
            ReportDxfError(kDrawingPointsFull, kDxfMaxPoints);
            return false;
        }
        pointAt_.emplace(key, int32_t(sPoints.size()));
        out = uint16_t(sPoints.size() + kCornerPoints);
        sPoints.push_back({r[0], r[1], r[2]});
        return true;
    }

    // The edge references of a closed ring of points (edges between equal points left out).
    std::vector<uint32_t> RingEdges(const std::vector<uint16_t>& ring) {
        std::vector<uint32_t> refs;
        for (size_t k = 0; k < ring.size(); ++k) {
            uint16_t a = ring[k], b = ring[(k + 1) % ring.size()];
            if (a == b) continue;
            auto fwd = edgeAt_.find({a, b});
            if (fwd != edgeAt_.end()) {
                refs.push_back(uint32_t(fwd->second));
                continue;
            }
            auto back = edgeAt_.find({b, a});
            if (back != edgeAt_.end()) {
                refs.push_back(uint32_t(back->second) | kEdgeReversed);
                continue;
            }
            edgeAt_.emplace(std::make_pair(a, b), int32_t(sEdges.size()));
            refs.push_back(uint32_t(sEdges.size()));
            sEdges.push_back(uint32_t(a) | uint32_t(b) << 16);
        }
        return refs;
    }

    // Puts facet f on the positive or negative side of the plane, splitting
    // it in two when its sides cross the plane at exactly two edges: f keeps
    // the positive part and a new facet takes the negative one.
    bool SortFacet(int32_t f, int axis, int32_t at, std::vector<int32_t>& pos, std::vector<int32_t>& neg,
                   bool& split) {
        std::vector<uint16_t> ring;
        for (uint32_t r : sFaces[size_t(f - 1)].edges) ring.push_back(EdgeFrom(r));
        const size_t n = ring.size();
        std::vector<int32_t> side(n);
        bool anyPos = false, anyNeg = false;
        for (size_t k = 0; k < n; ++k) {
            side[k] = Side(ring[k], axis, at);
            anyPos |= side[k] > 0;
            anyNeg |= side[k] < 0;
        }
        std::vector<size_t> crossing;
        for (size_t k = 0; k < n; ++k)
            if (side[k] * side[(k + 1) % n] < 0) crossing.push_back(k);
        if (crossing.size() == 2) {
            const size_t k1 = crossing[0], k2 = crossing[1];
            uint16_t i1 = 0, i2 = 0;
            if (!CrossingPoint(ring[k1], ring[(k1 + 1) % n], axis, at, i1) ||
                !CrossingPoint(ring[k2], ring[(k2 + 1) % n], axis, at, i2))
                return false;
            std::vector<uint16_t> partA{i1}, partB{i2};
            for (size_t k = k1 + 1; k <= k2; ++k) partA.push_back(ring[k]);
            partA.push_back(i2);
            for (size_t k = k2 + 1; k != k1 + 1 + n; ++k) partB.push_back(ring[k % n]);
            partB.push_back(i1);
            if (side[(k1 + 1) % n] < 0) std::swap(partA, partB);
            std::vector<uint32_t> plus = RingEdges(partA), minus = RingEdges(partB);
            // A part beyond the facet edge limit leaves the facet whole.
            if (!plus.empty() && !minus.empty() && int32_t(plus.size()) <= kDxfMaxFacetEdges &&
                int32_t(minus.size()) <= kDxfMaxFacetEdges) {
                Face added;
                added.colour = sFaces[size_t(f - 1)].colour;
                added.edges = std::move(minus);
                sFaces[size_t(f - 1)].edges = std::move(plus);
                sFaces.push_back(std::move(added));
                gDxfFaceCount = int32_t(sFaces.size());
                pos.push_back(f);
                neg.push_back(int32_t(sFaces.size()));
                split = true;
                return true;
            }
        }
        // Whole: on the negative side only when no corner lies beyond the plane.
        (anyNeg && !anyPos ? neg : pos).push_back(f);
        return true;
    }

    // Cuts node r by the plane coordinate = at on the axis. parts gets the
    // node's place on the positive and the negative side: its two new
    // children, or r itself on the side of all its facets and -1 on the other.
    bool CutNode(int32_t r, int axis, int32_t at, int32_t parts[2]) {
        if (AskDxfInterrupted() != 0) return false;
        const std::vector<int32_t> list = nodes_[size_t(r)].facets;
        std::vector<int32_t> pos, neg;
        bool split = false;
        for (size_t k = 0; k < list.size(); ++k) {
            const int32_t f = list[k];
            if (f < 1 || f > int32_t(sFaces.size())) continue;
            if (sFaces[size_t(f - 1)].flags & kFaceMeshHeader) {
                // A mesh goes whole with the positive side.
                const size_t members = MeshMembers(list, k);
                pos.insert(pos.end(), list.begin() + std::ptrdiff_t(k), list.begin() + std::ptrdiff_t(k + members + 1));
                k += members;
                continue;
            }
            if (!SortFacet(f, axis, at, pos, neg, split)) return false;
        }
        if (!split && (pos.empty() || neg.empty())) {
            parts[0] = neg.empty() ? r : -1;
            parts[1] = neg.empty() ? -1 : r;
            return true;
        }
        if (int32_t(nodes_.size()) + 2 > kDxfMaxNodes) {
            ReportDxfError("A block needs more than %d sub-objects", kDxfMaxNodes);
            return false;
        }
        const int32_t first = int32_t(nodes_.size());
        Node plus, minus;
        plus.kind = minus.kind = DXFNODE_KIND_FACETS;
        plus.parent = minus.parent = int16_t(r);
        plus.sibling = int16_t(first + 1);
        plus.facets = std::move(pos);
        minus.facets = std::move(neg);
        nodes_.push_back(std::move(plus));
        nodes_.push_back(std::move(minus));
        Node& group = nodes_[size_t(r)];
        group.kind = DXFNODE_KIND_GROUP;
        group.child = int16_t(first);
        group.shape = -1;
        group.facets.clear();
        ComputeBounds(nodes_, first);
        ComputeBounds(nodes_, first + 1);
        gDxfNodeCount = int16_t(nodes_.size());
        parts[0] = first;
        parts[1] = first + 1;
        return true;
    }

    std::vector<Node>& nodes_;
    std::map<std::tuple<int16_t, int16_t, int16_t>, int32_t> pointAt_;
    std::map<std::pair<uint16_t, uint16_t>, int32_t> edgeAt_;
};

int32_t ChildCount(const std::vector<Node>& nodes, int32_t j) {
    int32_t n = 0;
    for (int32_t c = nodes[size_t(j)].child; c >= 0; c = nodes[size_t(c)].sibling) ++n;
    return n;
}

// Dissolves the first child of node j that has children of its own: its
// children go to the end of j's child chain, their positions made relative
// to j, and it becomes inert. False when no child has children.
bool DissolveOneChild(std::vector<Node>& nodes, int32_t j) {
    int32_t before = -1, c = nodes[size_t(j)].child;
    while (c >= 0 && nodes[size_t(c)].child < 0) {
        before = c;
        c = nodes[size_t(c)].sibling;
    }
    if (c < 0) return false;
    Node& gone = nodes[size_t(c)];
    if (before < 0) {
        nodes[size_t(j)].child = gone.sibling;
    } else {
        nodes[size_t(before)].sibling = gone.sibling;
    }
    int32_t last = -1;
    for (int32_t k = nodes[size_t(j)].child; k >= 0; k = nodes[size_t(k)].sibling) last = k;
    for (int32_t k = gone.child; k >= 0; k = nodes[size_t(k)].sibling) {
        nodes[size_t(k)].parent = int16_t(j);
        for (int a = 0; a < 3; ++a) nodes[size_t(k)].position[a] = int16_t(nodes[size_t(k)].position[a] + gone.position[a]);
    }
    if (last < 0) {
        nodes[size_t(j)].child = gone.child;
    } else {
        nodes[size_t(last)].sibling = gone.child;
    }
    gone.kind = DXFNODE_KIND_INERT;
    gone.parent = gone.child = gone.sibling = -1;
    return true;
}

// Merges small groups from node `start` on: a node with a parent and 1 to
// limit - 1 children takes in the children of its children until it has
// enough or none of them has any; then its first child and its following
// siblings are visited the same way.
void MergeSmallGroups(std::vector<Node>& nodes, int32_t start, int32_t limit) {
    for (int32_t j = start; j >= 0; j = nodes[size_t(j)].sibling) {
        if (nodes[size_t(j)].parent >= 0) {
            for (int32_t n = ChildCount(nodes, j); n >= 1 && n < limit; n = ChildCount(nodes, j))
                if (!DissolveOneChild(nodes, j)) break;
        }
        MergeSmallGroups(nodes, nodes[size_t(j)].child, limit);
    }
}

// Cuts the tree's root into octants by gDxfSubdivision and merges the small
// groups that left. False when stopped or failed.
bool SubdivideTree(std::vector<Node>& nodes) {
    const int32_t root = int32_t(nodes.size()) - 1;
    gDxfActivity = DXFACT_COOKIE_CUTTER;
    UpdateDxfProgress();
    int32_t limit;
    if (gDxfUseLevels) {
        limit = 0;
        for (int a = 0; a < 3; ++a) limit |= (LoadI32(gDxfSubdivision, DXFSUB_LEVELS + 4 * a) & 0xFF) << (8 * a);
    } else {
        limit = -std::max(LoadI32(gDxfSubdivision, DXFSUB_FACET_LIMIT), 0);
    }
    const int32_t centre[3] = {kCutCentre, kCutCentre, kCutCentre};
    SpaceCutter cutter(nodes);
    if (!cutter.Cut(root, limit, centre, kCutHalfSize)) return false;
    MergeSmallGroups(nodes, root, LoadI32(gDxfSubdivision, DXFSUB_MERGE_LIMIT));
    return true;
}

// ---- storing the shapes ----------------------------------------------------------------------------

double Length(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// 256 times the cosine between a facet's normal and the way to the light.
int32_t Intensity(const Face& f, const double light[3]) {
    if (f.edges.size() < 3) return 256;
    uint16_t a = EdgeFrom(f.edges[0]);
    uint32_t e1 = sEdges[f.edges[1] & ~kEdgeReversed];
    uint16_t shared = EdgeFrom(f.edges[1]);
    uint16_t c = (f.edges[1] & kEdgeReversed) ? uint16_t(e1 & 0xFFFF) : uint16_t(e1 >> 16);
    const Point& pa = sPoints[size_t(a - kCornerPoints)];
    const Point& pb = sPoints[size_t(shared - kCornerPoints)];
    const Point& pc = sPoints[size_t(c - kCornerPoints)];
    double u[3] = {double(pa.x - pb.x), double(pa.y - pb.y), double(pa.z - pb.z)};
    double v[3] = {double(pc.x - pb.x), double(pc.y - pb.y), double(pc.z - pb.z)};
    double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    double l[3] = {light[0] - pb.x, light[1] - pb.y, light[2] - pb.z};
    double ln = Length(n), ll = Length(l);
    if (ln == 0 || ll == 0) return 0;
    const double cosine = 256.0 * (n[0] * l[0] + n[1] * l[1] + n[2] * l[2]) / (ln * ll);
    // A light at no finite place (a block flat on an axis scales it without
    // bound) or a normal out of range lights the facet evenly.
    if (!std::isfinite(cosine)) return 0;
    return int32_t(std::clamp(cosine, -256.0, 256.0));
}

void PutI16(std::vector<uint8_t>& out, int32_t v) {
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t((v >> 8) & 0xFF));
}
void PutI32(std::vector<uint8_t>& out, int32_t v) {
    PutI16(out, v & 0xFFFF);
    PutI16(out, int32_t(uint32_t(v) >> 16));
}

// Whether node's facets fit one stored shape: at most kDxfMaxShapePoints
// points and kDxfMaxShapeEdges edges, counted as StoreNodeShape meets them
// (the first limit passed is reported). Turning and chaining the facets
// change neither count, so a node that cannot be stored is refused before
// that work.
bool NodeFitsAShape(const Node& node) {
    std::unordered_set<uint16_t> points;
    std::unordered_set<uint32_t> edges;
    for (int32_t f : node.facets) {
        if (f < 1) continue;
        const Face& face = sFaces[size_t(f - 1)];
        if (face.flags & kFaceMeshHeader) continue;
        for (uint32_t ref : face.edges) {
            const uint32_t e = sEdges[ref & ~kEdgeReversed];
            for (uint16_t p : {uint16_t(e & 0xFFFF), uint16_t(e >> 16)}) {
                if (points.count(p)) continue;
                if (int32_t(points.size()) >= kDxfMaxShapePoints) {
                    ReportDxfError("%s", Msg(MSG_DXF_TOO_MANY_POINTS));
                    return false;
                }
                points.insert(p);
            }
            if (edges.count(e)) continue;
            if (int32_t(edges.size()) >= kDxfMaxShapeEdges) {
                ReportDxfError("%s", Msg(MSG_DXF_TOO_MANY_EDGES));
                return false;
            }
            edges.insert(e);
        }
    }
    return true;
}

// Stores the shape of node j: its own points, edges, facets and colours.
// False when it failed (reported).
bool StoreNodeShape(uint8_t* block, Node& node, int32_t j, uint8_t* pairs, const double light[3]) {
    std::vector<uint16_t> points;  // global point numbers + 8
    std::vector<uint32_t> edges;   // local point numbers + 8, packed
    std::map<uint16_t, uint16_t> localPoint;
    std::map<uint32_t, uint16_t> localEdge;
    std::vector<std::vector<uint16_t>> facets;
    std::vector<int32_t> facetNumbers;
    for (int32_t f : node.facets) {
        if (f < 1) continue;
        const Face& face = sFaces[size_t(f - 1)];
        if (face.flags & kFaceMeshHeader) continue;
        std::vector<uint16_t> refs;
        for (uint32_t ref : face.edges) {
            uint32_t e = sEdges[ref & ~kEdgeReversed];
            uint16_t ends[2];
            for (int k = 0; k < 2; ++k) {
                uint16_t p = k == 0 ? uint16_t(e & 0xFFFF) : uint16_t(e >> 16);
                auto it = localPoint.find(p);
                if (it == localPoint.end()) {
                    if (int32_t(points.size()) >= kDxfMaxShapePoints) {
                        ReportDxfError("%s", Msg(MSG_DXF_TOO_MANY_POINTS));
                        return false;
                    }
                    it = localPoint.emplace(p, uint16_t(points.size() + kCornerPoints)).first;
                    points.push_back(p);
                }
                ends[k] = it->second;
            }
            uint32_t packed = uint32_t(ends[0]) | uint32_t(ends[1]) << 16;
            auto it = localEdge.find(packed);
            if (it == localEdge.end()) {
                if (int32_t(edges.size()) >= kDxfMaxShapeEdges) {
                    ReportDxfError("%s", Msg(MSG_DXF_TOO_MANY_EDGES));
                    return false;
                }
                it = localEdge.emplace(packed, uint16_t(edges.size())).first;
                edges.push_back(packed);
            }
            refs.push_back(uint16_t(it->second | ((ref & kEdgeReversed) ? kShapeEdgeReversed : 0)));
        }
        uint8_t* pair = pairs + (f - 1) * kDxfPairSize;
        StoreI16(pair, DXFPAIR_COLOUR, int16_t(face.colour));
        StoreI16(pair, DXFPAIR_INTENSITY, int16_t(std::clamp(Intensity(face, light), -32768, 32767)));
        facets.push_back(std::move(refs));
        facetNumbers.push_back(f);
    }
    if (facets.empty()) return true;
    node.kind = DXFNODE_KIND_FACETS;
    node.shape = int16_t(gDxfShapeCount);
    std::vector<uint8_t> out;
    // Points, relative to the node's box.
    PutI16(out, SHAPE_SECTION_POINTS);
    PutI16(out, int32_t(8 * points.size() + 8));
    PutI16(out, int32_t(points.size()));
    PutI16(out, 0);
    for (uint16_t p : points) {
        const Point& q = sPoints[size_t(p - kCornerPoints)];
        const int16_t c[3] = {q.x, q.y, q.z};
        PutI16(out, 1);
        for (int a = 0; a < 3; ++a) {
            double r = node.factor[a] > 0 ? (c[a] - node.origin[a]) / node.factor[a] : 0.0;
            PutI16(out, int32_t(std::clamp(r, 0.0, kDxfShapeUnits)));
        }
    }
    PutI16(out, SHAPE_SECTION_EDGES);
    PutI16(out, int32_t(4 * edges.size() + 6));
    PutI16(out, int32_t(edges.size()));
    for (uint32_t e : edges) PutI32(out, int32_t(e));
    int32_t facetBytes = 6;
    for (const auto& f : facets) facetBytes += int32_t(2 * f.size() + 4);
    PutI16(out, SHAPE_SECTION_FACETS);
    PutI16(out, facetBytes);
    PutI16(out, int32_t(facets.size()));
    for (size_t k = 0; k < facets.size(); ++k) {
        out.push_back(uint8_t(facets[k].size()));
        out.push_back(uint8_t(sFaces[size_t(facetNumbers[k] - 1)].flags & kFaceChained));
        PutI16(out, int32_t(k + 1));
        for (uint16_t r : facets[k]) PutI16(out, r);
    }
    int32_t c = (int32_t(facets.size()) + 2) & ~1;
    PutI16(out, SHAPE_SECTION_COLOURS);
    PutI16(out, c + 4);
    for (size_t k = 0; k < size_t(c); ++k) {
        if (k < facets.size()) {
            const uint8_t* pair = pairs + (facetNumbers[k] - 1) * kDxfPairSize;
            out.push_back(DxfColourByte(block, LoadI16(pair, DXFPAIR_COLOUR), LoadI16(pair, DXFPAIR_INTENSITY), int32_t(facets[k].size())));
        } else {
            out.push_back(0);
        }
    }
    PutI16(out, SHAPE_SECTION_SIZE);
    PutI16(out, 16);
    for (int a = 0; a < 3; ++a) PutI32(out, kSizeSectionValue);
    PutI16(out, kShapeEndMark);
    if (!StartDxfShapeLists() || !AppendDxfBytes(gDxfShapes, gDxfShapeBytes, out.data(), int32_t(out.size()))) {
        ReportDxfError("%s", Msg(MSG_DXF_NO_MEMORY_BUILD));
        return false;
    }
    // The name: the block's, cut to leave room for ":SubOb000".
    char name[kDxfRecordNameSize] = {};
    const char* blockName = reinterpret_cast<const char*>(block + DXFBLOCK_NAME);
    size_t len = strnlen(blockName, 31);
    if (len > 23) len = 23;
    std::snprintf(name, sizeof name, "%.*s:SubOb%3.3d", int(len), blockName, int(j % 1000));
    uint8_t rec[kDxfNameRecordSize];
    MakeNameGroup(rec, NAME_KIND_SHAPE, uint16_t(gDxfShapeCount), name);
    if (!AppendDxfBytes(gDxfShapeNames, gDxfShapeNameBytes, rec, kDxfNameRecordSize)) {
        ReportDxfError("%s", Msg(MSG_DXF_NO_MEMORY_BUILD));
        return false;
    }
    ++gDxfShapeCount;
    return true;
}

// Writes the nodes into an arena block (their facet lists too) for the block.
uint8_t* StoreNodes(const std::vector<Node>& nodes) {
    auto* out = static_cast<uint8_t*>(AllocMemory(int32_t(nodes.size()) * kDxfNodeSize));
    if (!out) return nullptr;
    std::memset(out, 0, nodes.size() * kDxfNodeSize);
    for (size_t j = 0; j < nodes.size(); ++j) {
        const Node& n = nodes[j];
        uint8_t* r = out + j * kDxfNodeSize;
        StoreI16(r, DXFNODE_KIND, n.kind);
        StoreI16(r, DXFNODE_PARENT, n.parent);
        StoreI16(r, DXFNODE_CHILD, n.child);
        StoreI16(r, DXFNODE_SIBLING, n.sibling);
        for (int a = 0; a < 3; ++a) {
            StoreI16(r, DXFNODE_ORIGIN + 2 * a, n.origin[a]);
            StoreI16(r, DXFNODE_POSITION + 2 * a, n.position[a]);
            StoreD(r, DXFNODE_FACTOR + 8 * a, n.factor[a]);
        }
        StoreI16(r, DXFNODE_SHAPE, n.shape);
        StoreI32(r, DXFNODE_FACETS, int32_t(n.facets.size()));
        if (!n.facets.empty()) {
            auto* list = static_cast<uint8_t*>(AllocMemory(int32_t(n.facets.size()) * 4));
            if (!list) {
                StoreI32(r, DXFNODE_FACETS, 0);
                FreeMemory(out);
                return nullptr;
            }
            for (size_t k = 0; k < n.facets.size(); ++k) StoreI32(list, int32_t(4 * k), n.facets[k]);
            StoreU32(r, DXFNODE_LIST, RefOf(list));
        }
    }
    return out;
}

}  // namespace

// ---- shared helpers ----------------------------------------------------------------------------------

void ResetDxfBuildState() { Clear(); gDxfNodeCount = 0; }
void ForgetDxfBuildLists() { Clear(); }

bool AppendDxfBytes(uint8_t*& list, int32_t& length, const void* bytes, int32_t n) {
    auto* grown = static_cast<uint8_t*>(std::realloc(list, size_t(length + n)));
    if (!grown) return false;
    list = grown;
    std::memcpy(list + length, bytes, size_t(n));
    length += n;
    return true;
}

static_assert(kDxfNameRecordSize == kNewNameGroupSize && kDxfRecordNameSize == T_SHAPENAME::kNameSize,
              "a drawing's name records are the name table's groups");

bool StartDxfShapeLists() {
    if (gDxfShapes && gDxfShapeNames) return true;
    static const uint8_t kEnd[2] = {0xFF, 0xFF};
    if (!gDxfShapes && !AppendDxfBytes(gDxfShapes, gDxfShapeBytes, kEnd, 2)) return false;
    if (!gDxfShapeNames) {
        // The leading records' end, then the group of the shape -1 without a name.
        uint8_t rec[2 + kDxfNameRecordSize];
        StoreI16(rec, 0, kNameLeadEnd);
        MakeNameGroup(rec + 2, NAME_KIND_SHAPE, kNameGroupEnd, "");
        if (!AppendDxfBytes(gDxfShapeNames, gDxfShapeNameBytes, rec, int32_t(sizeof rec))) return false;
    }
    return true;
}

uint8_t* DxfShapeRun(int32_t s, int32_t* length) {
    if (!gDxfShapes) return nullptr;
    int32_t off = 0;
    for (int32_t k = -1; off + 2 <= gDxfShapeBytes; ++k) {
        int32_t start = off;
        while (off + 2 <= gDxfShapeBytes && LoadI16(gDxfShapes, off) != kShapeEndMark) {
            if (off + 4 > gDxfShapeBytes) return nullptr;
            int32_t len = LoadU16(gDxfShapes, off + 2);
            if (len < 4) return nullptr;
            off += len;
        }
        if (off + 2 > gDxfShapeBytes) return nullptr;
        off += 2;
        if (k == s) {
            if (length) *length = off - start;
            return gDxfShapes + start;
        }
    }
    return nullptr;
}

std::vector<int32_t> DxfShapeFacetEdges(int32_t s) {
    std::vector<int32_t> out;
    int32_t length = 0;
    const uint8_t* run = DxfShapeRun(s, &length);
    if (!run) return out;
    for (int32_t off = 0; off + T_SHAPESECTION::kHeadSize <= length - 2;) {
        const int32_t type = LoadI16(run, off + T_SHAPESECTION::kType);
        const int32_t len = LoadU16(run, off + T_SHAPESECTION::kLength);
        if (len < T_SHAPESECTION::kHeadSize || off + len > length) return {};
        if (type == SHAPE_SECTION_FACETS) {
            const uint8_t* sec = run + off;
            if (len < kSectionRecords) return {};
            const int32_t n = LoadU16(sec, kSectionCount);
            for (int32_t f = 0, at = kSectionRecords; f < n; ++f) {
                if (at + T_SHAPEFACET::Size(0) > len) return {};
                const int32_t edges = LoadU8(sec, at + T_SHAPEFACET::kVertexCount);
                out.push_back(edges);
                at += T_SHAPEFACET::Size(edges);
            }
            return out;
        }
        off += len;
    }
    return out;
}

const char* DxfShapeName(int32_t s) {
    static char name[kDxfRecordNameSize + 1];
    name[0] = 0;
    for (int32_t off = 2; off + kDxfNameRecordSize <= gDxfShapeNameBytes; off += kDxfNameRecordSize)
        if (LoadI16(gDxfShapeNames, off + 4) == s) {
            std::memcpy(name, gDxfShapeNames + off + 6, kDxfRecordNameSize);
            name[kDxfRecordNameSize] = 0;
            break;
        }
    return name;
}

uint8_t DxfColourByte(const uint8_t* block, int32_t colour, int32_t intensity, int32_t edges) {
    int32_t c = DxfFacetColour(block, colour) & 0xFF;
    if (!(LoadU16(block, DXFBLOCK_FLAGS) & DXFBLOCKF_SHADE) || edges <= 2 || !gDxfPalette) return uint8_t(c);
    // A colour's ramp value is its distance from the dark end of its ramp.
    auto ramp = [](int32_t k) { return k >= 0 && k < 256 ? int32_t(gDxfPalette[kDefaultPaletteShadeRanges + k]) : 0; };
    int32_t first = c;
    while (first > 0 && ramp(first - 1) != 0) --first;
    int32_t middle = first + ramp(first) / 2;
    int32_t shaded = middle - int32_t(intensity / 256.0 * ramp(middle));
    // A facet lit head on would step one past the bright end of a ramp of
    // an even number of colours (the middle lies nearer its dark end), into
    // the ramp before; the shade stays on its ramp.
    shaded = std::clamp(shaded, first, first + ramp(first));
    return uint8_t(std::clamp(shaded, 0, 255));
}

void FreeDxfOutputLists() {
    std::free(gDxfShapes);
    std::free(gDxfShapeNames);
    gDxfShapes = gDxfShapeNames = nullptr;
    gDxfShapeBytes = gDxfShapeNameBytes = gDxfShapeCount = 0;
    std::free(gDxfObjects);
    std::free(gDxfObjectNames);
    gDxfObjects = gDxfObjectNames = nullptr;
    gDxfObjectBytes = gDxfObjectNameBytes = gDxfObjectCount = 0;
}

void FreeDxfBlockBuild(uint8_t* block) {
    int32_t count = LoadI16(block, DXFBLOCK_NODE_COUNT);
    auto* nodes = PtrAs<uint8_t>(LoadU32(block, DXFBLOCK_NODES));
    if (nodes && count > 0 && ArenaRequestedSize(nodes) >= size_t(count) * kDxfNodeSize) {
        for (int32_t j = 0; j < count; ++j)
            if (auto* list = PtrAs<uint8_t>(LoadU32(nodes + j * kDxfNodeSize, DXFNODE_LIST))) FreeMemory(list);
    }
    if (nodes) FreeMemory(nodes);
    if (auto* pairs = PtrAs<uint8_t>(LoadU32(block, DXFBLOCK_PAIRS))) FreeMemory(pairs);
    StoreU32(block, DXFBLOCK_NODES, 0);
    StoreU32(block, DXFBLOCK_PAIRS, 0);
    StoreI16(block, DXFBLOCK_NODE_COUNT, 0);
}

// ---- the service ---------------------------------------------------------------------------------------

int32_t BuildDxfShapes(uint8_t* block) {
    if (DxfBlockIndex(block) < 0 || !std::memchr(block + DXFBLOCK_NAME, 0, kDxfNameSize) ||
        !std::memchr(block + DXFBLOCK_LAYER, 0, kDxfNameSize)) {
        ReportDxfError("A block that is not in the block table");
        return -1;
    }
    if (!FacetListSound()) {
        ReportDxfError("The facet list is damaged");
        return -1;
    }
    if (!(LoadU16(block, DXFBLOCK_FLAGS) & DXFBLOCKF_UNBUILT)) {
        ReportDxfError("Block %s is built twice", reinterpret_cast<const char*>(block + DXFBLOCK_NAME));
        return -1;
    }
    gDxfCurrentBlock = block;
    int32_t insertCount = LoadI16(block, DXFBLOCK_INSERT_COUNT);
    uint8_t* inserts = DxfInsertArray(block);
    if (insertCount != 0 && !inserts) {
        ReportDxfError("Block %s has %d inserts", reinterpret_cast<const char*>(block + DXFBLOCK_NAME), insertCount);
        return -1;
    }
    if (gDxfFacetCount == 0 && !inserts) return kDxfNothingToBuild;
    ComputeBox(block, inserts, inserts ? insertCount : 0);
    for (int a = 0; a < 3; ++a) {
        double extent = LoadD(block, DXFBLOCK_MAX + 8 * a) - LoadD(block, DXFBLOCK_MIN + 8 * a);
        sScale[a] = extent > 0 && std::isfinite(extent) ? kDxfShapeUnits / extent : 0.0;
    }
    Clear();
    if (gDxfFacetCount > 0 && !BuildLists(block)) {
        Clear();
        return -1;
    }
    std::vector<Node> nodes;
    if (!sFaces.empty() || (gDxfOptions & DXFOPT_ONE_OBJECT)) {
        nodes = BuildTree(block, inserts != nullptr);
    } else {
        nodes.resize(1);
    }
    gDxfNodeCount = int16_t(nodes.size());
    if ((LoadU16(block, DXFBLOCK_FLAGS) & DXFBLOCKF_SUBDIVIDE) && !(gDxfOptions & DXFOPT_ONE_OBJECT) &&
        !sFaces.empty() && !SubdivideTree(nodes)) {
        Clear();
        return -1;
    }
    if (!(gDxfOptions & DXFOPT_ONE_OBJECT))
        for (const Node& node : nodes)
            if (node.kind == DXFNODE_KIND_FACETS && !node.facets.empty() && !NodeFitsAShape(node)) {
                Clear();
                return -1;
            }
    if ((LoadU16(block, DXFBLOCK_FLAGS) & DXFBLOCKF_CHECK_FACETS) && !(gDxfOptions & DXFOPT_ONE_OBJECT) &&
        !sFaces.empty()) {
        gDxfActivity = DXFACT_DIRECTION;
        UpdateDxfProgress();
        for (const Node& node : nodes)
            if (node.kind == DXFNODE_KIND_FACETS && !OrientNode(node)) {
                Clear();
                return -1;
            }
    }
    if ((LoadU16(block, DXFBLOCK_FLAGS) & DXFBLOCKF_ORDER_FACETS) && !(gDxfOptions & DXFOPT_ONE_OBJECT)) {
        gDxfActivity = DXFACT_AUTO_GROUPING;
        UpdateDxfProgress();
        for (Node& node : nodes)
            if (node.kind == DXFNODE_KIND_FACETS && !node.facets.empty() && !ChainNode(node)) {
                Clear();
                return -1;
            }
    }
    // Storing the shapes (activity 3).
    gDxfActivity = DXFACT_STORE_SHAPE;
    UpdateDxfProgress();
    double light[3];
    for (int a = 0; a < 3; ++a) light[a] = gDxfLightPosition[a] * sScale[a] / kDxfShapeUnits;
    bool one = gDxfOptions & DXFOPT_ONE_OBJECT;
    int32_t pairCount = one ? kOneObjectPairs : int32_t(sFaces.size());
    auto* pairs = static_cast<uint8_t*>(AllocMemory(std::max(pairCount, 1) * kDxfPairSize));
    if (!pairs) {
        ReportDxfError("%s", Msg(MSG_DXF_NO_MEMORY_BUILD));
        return -1;
    }
    std::memset(pairs, 0, size_t(std::max(pairCount, 1)) * kDxfPairSize);
    if (one) {
        for (int32_t k = 0; k < kOneObjectPairs; ++k) StoreI16(pairs, kDxfPairSize * k + DXFPAIR_INTENSITY, 256);
        nodes.back().facets.clear();
        for (int32_t k = 1; k <= kOneObjectPairs; ++k) nodes.back().facets.push_back(k);
    }
    bool ok = true;
    for (size_t j = 0; j < nodes.size() && ok; ++j) {
        if (nodes[j].kind != DXFNODE_KIND_FACETS) continue;
        if (AskDxfInterrupted() != 0) {
            ok = false;
            break;
        }
        if (!one) nodes[j].kind = DXFNODE_KIND_INERT;
        if (!one && !nodes[j].facets.empty()) ok = StoreNodeShape(block, nodes[j], int32_t(j), pairs, light);
        if (!ok) break;
        if (nodes[j].shape < 0) {
            // Nothing stored for this node.
            Node& n = nodes[j];
            n.kind = one ? DXFNODE_KIND_FACETS : DXFNODE_KIND_INERT;
            if (!one) n.facets.clear();
            for (int a = 0; a < 3; ++a) {
                n.position[a] = int16_t(std::clamp(LoadD(block, DXFBLOCK_BASE + 8 * a), -32768.0, 32767.0));
                n.factor[a] = 1.0;
            }
            n.shape = one ? 1 : -1;
        }
    }
    if (!ok || gDxfState != DXFSTATE_RUNNING || DxfBlockIndex(block) < 0) {
        FreeMemory(pairs);
        Clear();
        return -1;
    }
    uint8_t* stored = StoreNodes(nodes);
    if (!stored) {
        FreeMemory(pairs);
        ReportDxfError("%s", Msg(MSG_DXF_NO_MEMORY_BUILD));
        return -1;
    }
    StoreU32(block, DXFBLOCK_NODES, RefOf(stored));
    StoreI16(block, DXFBLOCK_NODE_COUNT, int16_t(std::max<size_t>(nodes.size(), 1)));
    for (int a = 0; a < 3; ++a) StoreD(block, DXFBLOCK_SCALE + 8 * a, sScale[a]);
    StoreU16(block, DXFBLOCK_FLAGS, uint16_t(LoadU16(block, DXFBLOCK_FLAGS) & ~DXFBLOCKF_UNBUILT));
    StoreI32(block, DXFBLOCK_BUILT_FACETS, int32_t(sFaces.size()));
    StoreU32(block, DXFBLOCK_PAIRS, RefOf(pairs));
    ++gDxfBuiltBlocks;
    DxfFreeAll();
    gDxfFacets = nullptr;
    gDxfFacetBytes = gDxfFacetCount = 0;
    return 0;
}
