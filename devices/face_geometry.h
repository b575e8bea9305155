// The geometry the drawing and scene converters (devices/fw_dxf.cpp,
// devices/fw_vrml.cpp) share before they hand faces to the drawing-exchange
// host: which faces enclose area, on their own and once their corners lie
// on the shape grid the host puts them on, and the convex pieces of a face
// the renderer could not fill whole (it fills convex polygons).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct FacePoint {
    double x = 0, y = 0, z = 0;
};
using FaceCorners = std::vector<FacePoint>;

// The host's shape grid of a block: its box (every corner of its facets and
// every insertion point of its inserts) cut into 16384 shape units per axis;
// a point's grid position is truncated toward zero, and a flat axis puts
// every point at 0.
class ShapeGrid {
public:
    explicit ShapeGrid(const std::vector<FacePoint>& points);
    std::array<int64_t, 3> At(const FacePoint& p) const;
    // Which eighth of the box a point lies in: bit 0 past the middle of x,
    // bit 4 of y, bit 8 of z.
    int Octant(const FacePoint& p) const;

private:
    double min_[3] = {0, 0, 0}, scale_[3] = {0, 0, 0}, half_[3] = {0, 0, 0};
};

// Whether a face of three or more corners encloses area: its corners do not
// lie on one line or one point (with room for rounding).
bool FaceHasArea(const FaceCorners& corners);
// Whether it still encloses area with its corners on `grid`.
bool FaceHasAreaOnGrid(const FaceCorners& corners, const ShapeGrid& grid);

// Which faces of a block come in: every face of fewer than three corners (a
// line or a point), and of the others those that enclose area on their own
// and on the grid of the box of the faces that come in and of `alsoInBox`
// (the block's insertion points). Leaving a face out can shrink the box and
// so the grid: the test is repeated until no face more stays out.
std::vector<bool> FacesThatComeIn(const std::vector<FaceCorners>& faces, const std::vector<FacePoint>& alsoInBox);

// How many points the host numbers for the faces of `in` of a block whose
// insertion points are `alsoInBox`: one for each place on the grid of their
// box that holds a corner, in each eighth of the box apart. The counting
// stops once it passes `most`.
size_t GridPointCount(const std::vector<FaceCorners>& faces, const std::vector<bool>& in,
                      const std::vector<FacePoint>& alsoInBox, size_t most);

// A face that crosses itself more often than this is not cut into loops
// (the work grows with the cube of the corners its loops get).
constexpr size_t kFaceMostCrossings = 32;

// A face of three or more corners as convex pieces of at most `maxCorners`
// corners (3 or more), each running round as the face does: the face itself
// when it is convex and small enough, else the triangles cut off it one
// corner at a time, joined again with their neighbours while the joined
// piece stays convex and within `maxCorners`. A face that crosses itself is
// first cut at its crossings into the loops it winds round (a bow-tie into
// its two lobes), whose pieces cover what the face encloses, each running
// round as the largest loop does; when it winds round a part of it both
// ways alike (a hole), no facet can hold it; nor is a face of more than
// kFaceMostCrossings crossings cut: either gives no piece, and `leftOut`
// (may be null) is set. Repeated corners are passed over; a face
// without area gives no piece.
std::vector<FaceCorners> ConvexPieces(const FaceCorners& face, size_t maxCorners, bool* leftOut = nullptr);
