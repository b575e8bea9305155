#include "devices/face_geometry.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <map>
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

// A face seen along the axis its area vector leans on most, counter-clockwise.
struct Plane {
    std::vector<std::array<double, 2>> p;
    double flat = 0;  // a turn smaller than this is straight

    explicit Plane(const FaceCorners& c) {
        const std::array<double, 3> n = AreaVector(c);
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
};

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
    }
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

std::vector<FaceCorners> ConvexPieces(const FaceCorners& face, size_t maxCorners) {
    assert(maxCorners >= 3);
    FaceCorners corners;
    for (const FacePoint& p : face)
        if (corners.empty() || !Same(corners.back(), p)) corners.push_back(p);
    while (corners.size() > 1 && Same(corners.front(), corners.back())) corners.pop_back();
    if (!FaceHasArea(corners)) return {};
    const Plane plane(corners);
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
