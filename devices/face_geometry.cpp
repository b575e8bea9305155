#include "devices/face_geometry.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <map>
#include <unordered_set>
#include <utility>

namespace {

// The host's shape units across a block's box on each axis.
constexpr double kShapeUnits = 16384.0;
// Twice a face's area against the square of its size below which it has
// none; turns of a corner below this share are taken as straight.
constexpr double kFlat = 1e-12;
// A face's corners turn once round in all.
constexpr double kWholeTurn = 2 * 3.14159265358979323846;
constexpr double kTurnSlack = 1e-6;
// The bits of an octant's y and z halves (ShapeGrid::Octant); a grid place
// takes 15 bits on each axis.
constexpr int kOctantShiftY = 4, kOctantShiftZ = 8;
constexpr int kGridBits = 15;

// Twice the area vector of a polygon (Newell's method).
std::array<double, 3> AreaVector(const FaceCorners& c) {
    std::array<double, 3> n = {0, 0, 0};
    for (size_t k = 0; k < c.size(); ++k) {
        const FacePoint& a = c[k];
        const FacePoint& b = c[(k + 1) % c.size()];
        n[0] += (a.y - b.y) * (a.z + b.z);
        n[1] += (a.z - b.z) * (a.x + b.x);
        n[2] += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

double Extent(const FaceCorners& c) {
    double extent = 0;
    for (const FacePoint& p : c)
        extent = std::max({extent, std::fabs(p.x - c[0].x), std::fabs(p.y - c[0].y), std::fabs(p.z - c[0].z)});
    return extent;
}

bool Same(const FacePoint& a, const FacePoint& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The normal of a face's plane: its area vector; for a face whose parts
// wind round both ways and cancel (a bow-tie of equal lobes) the largest of
// the normals of the triangles from its first corner. Zero when its corners
// lie on one line (with room for rounding).
std::array<double, 3> FaceNormal(const FaceCorners& c) {
    const double e = Extent(c);
    const double least = kFlat * e * e;
    auto length = [](const std::array<double, 3>& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };
    const std::array<double, 3> area = AreaVector(c);
    if (length(area) > least) return area;
    std::array<double, 3> best = {0, 0, 0};
    for (size_t k = 1; k + 1 < c.size(); ++k) {
        const double u[3] = {c[k].x - c[0].x, c[k].y - c[0].y, c[k].z - c[0].z};
        const double v[3] = {c[k + 1].x - c[0].x, c[k + 1].y - c[0].y, c[k + 1].z - c[0].z};
        const std::array<double, 3> n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        if (length(n) > length(best)) best = n;
    }
    return length(best) > least ? best : std::array<double, 3>{0, 0, 0};
}

// A face seen along the axis its normal leans on most, counter-clockwise
// when it runs round the normal's way.
struct Plane {
    std::vector<std::array<double, 2>> p;
    double flat = 0;  // a turn smaller than this is straight

    Plane(const FaceCorners& c, const std::array<double, 3>& n) {
        int axis = 0;
        for (int a = 1; a < 3; ++a)
            if (std::fabs(n[size_t(a)]) > std::fabs(n[size_t(axis)])) axis = a;
        // Seen from the side the area vector points to, the face runs counter-clockwise.
        const bool mirror = n[size_t(axis)] < 0;
        for (const FacePoint& q : c) {
            const double u = axis == 0 ? q.y : axis == 1 ? q.z : q.x;
            const double v = axis == 0 ? q.z : axis == 1 ? q.x : q.y;
            p.push_back({mirror ? v : u, mirror ? u : v});
        }
        const double e = Extent(c);
        flat = kFlat * e * e;
    }

    double Turn(size_t a, size_t b, size_t c) const {
        return (p[b][0] - p[a][0]) * (p[c][1] - p[b][1]) - (p[b][1] - p[a][1]) * (p[c][0] - p[b][0]);
    }

    // Whether the polygon of `ring` turns left or runs straight at every
    // corner and goes round once.
    bool Convex(const std::vector<size_t>& ring) const {
        const size_t n = ring.size();
        double turned = 0;
        for (size_t k = 0; k < n; ++k) {
            const size_t a = ring[(k + n - 1) % n], b = ring[k], c = ring[(k + 1) % n];
            const double cross = Turn(a, b, c);
            if (cross < -flat) return false;
            const double dot = (p[b][0] - p[a][0]) * (p[c][0] - p[b][0]) + (p[b][1] - p[a][1]) * (p[c][1] - p[b][1]);
            turned += std::atan2(cross, dot);
        }
        return std::fabs(turned - kWholeTurn) < kTurnSlack;
    }

    // Whether q lies inside the triangle a b c or on its sides.
    bool Inside(size_t q, size_t a, size_t b, size_t c) const {
        return Turn(a, b, q) >= -flat && Turn(b, c, q) >= -flat && Turn(c, a, q) >= -flat;
    }

    // Twice the area the ring encloses, positive counter-clockwise.
    double TwiceArea() const {
        double a = 0;
        for (size_t k = 0; k < p.size(); ++k) {
            const auto& u = p[k];
            const auto& v = p[(k + 1) % p.size()];
            a += u[0] * v[1] - v[0] * u[1];
        }
        return a;
    }

    // How often the ring winds round the point q counter-clockwise.
    int WindingAround(const std::array<double, 2>& q) const {
        int w = 0;
        for (size_t k = 0; k < p.size(); ++k) {
            const auto& a = p[k];
            const auto& b = p[(k + 1) % p.size()];
            const double side = (b[0] - a[0]) * (q[1] - a[1]) - (q[0] - a[0]) * (b[1] - a[1]);
            if (a[1] <= q[1] && b[1] > q[1] && side > 0) ++w;
            if (a[1] > q[1] && b[1] <= q[1] && side < 0) --w;
        }
        return w;
    }
};

// A face that crosses itself cut at its crossings into loops that do not:
// each crossing of two sides becomes a corner of both, and there the
// outline, instead of going on along its side, goes on along the other
// side (the two loops that meet there touch without crossing). A face that
// does not cross itself is its one loop. Sides that only touch or run along
// each other are not crossings. False for a face of more than
// kFaceMostCrossings crossings.
bool UncrossedLoops(const FaceCorners& c, const Plane& plane, std::vector<FaceCorners>& loops) {
    const size_t n = c.size();
    // The corners, then two nodes for each crossing, one on each of its
    // sides: the outline runs from node to `next` node.
    struct Node {
        FacePoint at;
        size_t next = 0;
    };
    std::vector<std::vector<std::pair<double, size_t>>> onSide(n);  // {how far along, node} of each crossing
    std::vector<Node> nodes(n);
    for (size_t k = 0; k < n; ++k) nodes[k].at = c[k];
    auto opposite = [&](double a, double b) { return (a > plane.flat && b < -plane.flat) || (a < -plane.flat && b > plane.flat); };
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;  // neighbours round the end
            const size_t i1 = (i + 1) % n, j1 = (j + 1) % n;
            const double di = plane.Turn(j, j1, i), di1 = plane.Turn(j, j1, i1);
            const double dj = plane.Turn(i, i1, j), dj1 = plane.Turn(i, i1, j1);
            if (!opposite(di, di1) || !opposite(dj, dj1)) continue;
            if ((nodes.size() - n) / 2 >= kFaceMostCrossings) return false;
            // The crossing as far along side i as the turns say (for a face
            // off its plane, the point of side i).
            const double t = di / (di - di1), u = dj / (dj - dj1);
            Node x;
            x.at = {c[i].x + t * (c[i1].x - c[i].x), c[i].y + t * (c[i1].y - c[i].y), c[i].z + t * (c[i1].z - c[i].z)};
            onSide[i].push_back({t, nodes.size()});
            onSide[j].push_back({u, nodes.size() + 1});
            nodes.push_back(x);
            nodes.push_back(x);
        }
    loops.clear();
    if (nodes.size() == n) {
        loops.push_back(c);
        return true;
    }
    // The outline through every node in turn, then the turn at each crossing.
    for (size_t k = 0; k < n; ++k) {
        std::sort(onSide[k].begin(), onSide[k].end());
        size_t from = k;
        for (const auto& [t, node] : onSide[k]) nodes[from].next = node, from = node;
        nodes[from].next = (k + 1) % n;
    }
    // At a crossing each way on takes the other's next node.
    for (size_t k = n; k < nodes.size(); k += 2) std::swap(nodes[k].next, nodes[k + 1].next);
    std::vector<bool> seen(nodes.size(), false);
    for (size_t start = 0; start < nodes.size(); ++start) {
        if (seen[start]) continue;
        FaceCorners loop;
        for (size_t k = start; !seen[k]; k = nodes[k].next) {
            seen[k] = true;
            if (loop.empty() || !Same(loop.back(), nodes[k].at)) loop.push_back(nodes[k].at);
        }
        while (loop.size() > 1 && Same(loop.front(), loop.back())) loop.pop_back();
        loops.push_back(std::move(loop));
    }
    return true;
}

// Cuts the ring into triangles one corner (an ear) at a time; the sides cut
// across the face are added to `diagonals`.
std::vector<std::vector<size_t>> CutIntoTriangles(const Plane& plane, std::vector<size_t> ring,
                                                   std::vector<std::pair<size_t, size_t>>& diagonals) {
    std::vector<std::vector<size_t>> triangles;
    while (ring.size() > 3) {
        const size_t n = ring.size();
        size_t ear = n, straightest = 0;
        double leastTurn = DBL_MAX;
        for (size_t k = 0; k < n && ear == n; ++k) {
            const size_t a = ring[(k + n - 1) % n], b = ring[k], c = ring[(k + 1) % n];
            const double turn = plane.Turn(a, b, c);
            if (std::fabs(turn) < leastTurn) leastTurn = std::fabs(turn), straightest = k;
            if (turn <= plane.flat) continue;
            bool clear = true;
            for (size_t j = 0; j < n && clear; ++j) {
                const size_t q = ring[j];
                if (q == a || q == b || q == c) continue;
                clear = !plane.Inside(q, a, b, c);
            }
            if (clear) ear = k;
        }
        // A face that crosses itself may have no ear left: its straightest
        // corner goes, as a triangle when it turns at all.
        const size_t k = ear != n ? ear : straightest;
        const size_t a = ring[(k + n - 1) % n], b = ring[k], c = ring[(k + 1) % n];
        if (std::fabs(plane.Turn(a, b, c)) > plane.flat) {
            triangles.push_back({a, b, c});
            diagonals.push_back({a, c});
        }
        ring.erase(ring.begin() + std::ptrdiff_t(k));
    }
    if (std::fabs(plane.Turn(ring[0], ring[1], ring[2])) > plane.flat) triangles.push_back(ring);
    return triangles;
}

}  // namespace

ShapeGrid::ShapeGrid(const std::vector<FacePoint>& points) {
    double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (const FacePoint& p : points) {
        const double v[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], v[a]), hi[a] = std::max(hi[a], v[a]);
    }
    for (int a = 0; a < 3; ++a) {
        const double extent = hi[a] - lo[a];
        min_[a] = lo[a];
        scale_[a] = extent > 0 && std::isfinite(extent) ? kShapeUnits / extent : 0.0;
        half_[a] = extent / 2;
    }
}

int ShapeGrid::Octant(const FacePoint& p) const {
    return int(p.x - min_[0] > half_[0]) | int(p.y - min_[1] > half_[1]) << kOctantShiftY |
           int(p.z - min_[2] > half_[2]) << kOctantShiftZ;
}

std::array<int64_t, 3> ShapeGrid::At(const FacePoint& p) const {
    const double v[3] = {p.x, p.y, p.z};
    std::array<int64_t, 3> out{};
    for (int a = 0; a < 3; ++a) {
        const double u = (v[a] - min_[a]) * scale_[a];
        out[size_t(a)] = !std::isfinite(u) || u < 0 ? 0 : int64_t(std::min(u, kShapeUnits));
    }
    return out;
}

bool FaceHasArea(const FaceCorners& corners) {
    if (corners.size() < 3) return false;
    const std::array<double, 3> n = AreaVector(corners);
    const double e = Extent(corners);
    return std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) > kFlat * e * e;
}

bool FaceHasAreaOnGrid(const FaceCorners& corners, const ShapeGrid& grid) {
    if (corners.size() < 3) return false;
    // On the grid the area vector is exact: whole numbers below 2^15 whose
    // products and sums stay far inside 64 bits.
    int64_t n[3] = {0, 0, 0};
    for (size_t k = 0; k < corners.size(); ++k) {
        const std::array<int64_t, 3> a = grid.At(corners[k]), b = grid.At(corners[(k + 1) % corners.size()]);
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    return n[0] != 0 || n[1] != 0 || n[2] != 0;
}

std::vector<bool> FacesThatComeIn(const std::vector<FaceCorners>& faces, const std::vector<FacePoint>& alsoInBox) {
    std::vector<bool> in(faces.size());
    for (size_t k = 0; k < faces.size(); ++k) in[k] = faces[k].size() < 3 || FaceHasArea(faces[k]);
    for (bool changed = true; changed;) {
        std::vector<FacePoint> box = alsoInBox;
        for (size_t k = 0; k < faces.size(); ++k)
            if (in[k]) box.insert(box.end(), faces[k].begin(), faces[k].end());
        const ShapeGrid grid(box);
        changed = false;
        for (size_t k = 0; k < faces.size(); ++k)
            if (in[k] && faces[k].size() >= 3 && !FaceHasAreaOnGrid(faces[k], grid)) in[k] = false, changed = true;
    }
    return in;
}

size_t GridPointCount(const std::vector<FaceCorners>& faces, const std::vector<bool>& in,
                      const std::vector<FacePoint>& alsoInBox, size_t most) {
    assert(in.size() == faces.size());
    std::vector<FacePoint> box = alsoInBox;
    for (size_t k = 0; k < faces.size(); ++k)
        if (in[k]) box.insert(box.end(), faces[k].begin(), faces[k].end());
    const ShapeGrid grid(box);
    std::unordered_set<uint64_t> places;
    for (size_t k = 0; k < faces.size() && places.size() <= most; ++k) {
        if (!in[k]) continue;
        for (const FacePoint& p : faces[k]) {
            const std::array<int64_t, 3> at = grid.At(p);
            uint64_t key = uint64_t(grid.Octant(p));
            for (int a = 0; a < 3; ++a) key = key << kGridBits | uint64_t(at[size_t(a)]);
            places.insert(key);
        }
    }
    return places.size();
}

namespace {

// A loop that does not cross itself as convex pieces of at most `maxCorners`
// corners, each running round as the loop does: the loop itself when it is
// convex and small enough, else the triangles cut off it one corner at a
// time, joined again with their neighbours while the joined piece stays
// convex and within `maxCorners`.
std::vector<FaceCorners> PiecesOfLoop(const FaceCorners& loop, const std::array<double, 3>& normal, size_t maxCorners) {
    // The cutting takes the loop counter-clockwise; a loop the other way
    // round is cut the other way round and its pieces turned back.
    if (Plane(loop, normal).TwiceArea() < 0) {
        std::vector<FaceCorners> pieces = PiecesOfLoop(FaceCorners(loop.rbegin(), loop.rend()), normal, maxCorners);
        for (FaceCorners& piece : pieces) std::reverse(piece.begin(), piece.end());
        return pieces;
    }
    const FaceCorners& corners = loop;
    const Plane plane(corners, normal);
    std::vector<size_t> ring(corners.size());
    for (size_t k = 0; k < ring.size(); ++k) ring[k] = k;
    if (ring.size() <= maxCorners && plane.Convex(ring)) return {corners};

    std::vector<std::pair<size_t, size_t>> diagonals;
    std::vector<std::vector<size_t>> pieces = CutIntoTriangles(plane, ring, diagonals);
    // Which piece runs along each side from corner a to corner b.
    std::map<std::pair<size_t, size_t>, size_t> owner;
    auto own = [&](size_t piece) {
        const std::vector<size_t>& r = pieces[piece];
        for (size_t k = 0; k < r.size(); ++k) owner[{r[k], r[(k + 1) % r.size()]}] = piece;
    };
    for (size_t k = 0; k < pieces.size(); ++k) own(k);
    std::vector<bool> gone(pieces.size(), false);
    for (const auto& [a, c] : diagonals) {
        const auto one = owner.find({c, a}), other = owner.find({a, c});
        if (one == owner.end() || other == owner.end() || one->second == other->second) continue;
        const std::vector<size_t>& p = pieces[one->second];  // runs from c to a
        const std::vector<size_t>& q = pieces[other->second];  // runs from a to c
        if (p.size() + q.size() - 2 > maxCorners) continue;
        // The joined piece: p from a round to c, then q's corners between c and a.
        std::vector<size_t> joined;
        const size_t pa = size_t(std::find(p.begin(), p.end(), a) - p.begin());
        for (size_t k = 0; k < p.size(); ++k) joined.push_back(p[(pa + k) % p.size()]);
        const size_t qc = size_t(std::find(q.begin(), q.end(), c) - q.begin());
        for (size_t k = 1; k + 1 < q.size(); ++k) joined.push_back(q[(qc + k) % q.size()]);
        if (!plane.Convex(joined)) continue;
        const size_t into = one->second, from = other->second;
        pieces[into] = std::move(joined);
        pieces[from].clear();
        gone[from] = true;
        owner.erase({a, c});
        owner.erase({c, a});
        own(into);
    }
    std::vector<FaceCorners> out;
    for (size_t k = 0; k < pieces.size(); ++k) {
        if (gone[k]) continue;
        FaceCorners piece;
        for (size_t i : pieces[k]) piece.push_back(corners[i]);
        out.push_back(std::move(piece));
    }
    return out;
}

}  // namespace

std::vector<FaceCorners> ConvexPieces(const FaceCorners& face, size_t maxCorners, bool* leftOut) {
    assert(maxCorners >= 3);
    if (leftOut) *leftOut = false;
    FaceCorners corners;
    for (const FacePoint& p : face)
        if (corners.empty() || !Same(corners.back(), p)) corners.push_back(p);
    while (corners.size() > 1 && Same(corners.front(), corners.back())) corners.pop_back();
    if (corners.size() < 3) return {};
    const std::array<double, 3> normal = FaceNormal(corners);
    if (normal[0] == 0 && normal[1] == 0 && normal[2] == 0) return {};
    // A convex face small enough is its own piece (it crosses nothing).
    const Plane whole(corners, normal);
    std::vector<size_t> ring(corners.size());
    for (size_t k = 0; k < ring.size(); ++k) ring[k] = k;
    if (ring.size() <= maxCorners && whole.Convex(ring)) return {corners};
    // Its loops with area, each with its plane.
    std::vector<FaceCorners> uncrossed, loops;
    std::vector<Plane> planes;
    if (!UncrossedLoops(corners, whole, uncrossed)) {
        if (leftOut) *leftOut = true;
        return {};
    }
    for (FaceCorners& loop : uncrossed) {
        if (loop.size() < 3) continue;
        Plane plane(loop, normal);
        if (std::fabs(plane.TwiceArea()) <= plane.flat) continue;
        loops.push_back(std::move(loop));
        planes.push_back(std::move(plane));
    }
    if (loops.empty()) return {};
    if (loops.size() == 1) return PiecesOfLoop(loops[0], normal, maxCorners);
    // The loops of a face that crosses itself: what lies inside one lies
    // inside the face when the face winds round it (the loop's own winding
    // and that of every loop holding it do not cancel); a part round which
    // the face winds both ways alike is a hole, which no facet can leave.
    // Without holes the loops no other loop holds cover all the face holds.
    // A loop holds another when it winds round the middle of the other's
    // first side, which lies on no loop but its own.
    size_t largest = 0;
    std::vector<bool> held(loops.size(), false);
    for (size_t k = 0; k < loops.size(); ++k) {
        const auto& a = planes[k].p[0];
        const auto& b = planes[k].p[1];
        const std::array<double, 2> mid = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2};
        int winding = planes[k].TwiceArea() > 0 ? 1 : -1;
        for (size_t h = 0; h < loops.size(); ++h)
            if (h != k && planes[h].WindingAround(mid) != 0) {
                winding += planes[h].TwiceArea() > 0 ? 1 : -1;
                held[k] = true;
            }
        if (winding == 0) {
            if (leftOut) *leftOut = true;
            return {};
        }
        if (std::fabs(planes[k].TwiceArea()) > std::fabs(planes[largest].TwiceArea())) largest = k;
    }
    // Every piece runs round as the largest loop does.
    const bool forward = planes[largest].TwiceArea() > 0;
    std::vector<FaceCorners> out;
    for (size_t k = 0; k < loops.size(); ++k) {
        if (held[k]) continue;
        const bool turn = (planes[k].TwiceArea() > 0) != forward;
        for (FaceCorners& piece : PiecesOfLoop(loops[k], normal, maxCorners)) {
            if (turn) std::reverse(piece.begin(), piece.end());
            out.push_back(std::move(piece));
        }
    }
    return out;
}
