// The face geometry the drawing and scene converters share: convex pieces of
// faces the renderer could not fill, and the faces that stay out for having
// no area, on their own or on the host's shape grid. Areas and grid places
// are worked by hand.
#include "devices/face_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace {

// Twice the signed area of a face in the xy plane (positive counter-clockwise).
double TwiceArea(const FaceCorners& f) {
    double a = 0;
    for (size_t k = 0; k < f.size(); ++k) {
        const FacePoint& p = f[k];
        const FacePoint& q = f[(k + 1) % f.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return a;
}

// Whether a face in the xy plane turns left (or runs straight) at every corner.
bool ConvexCounterClockwise(const FaceCorners& f) {
    for (size_t k = 0; k < f.size(); ++k) {
        const FacePoint& a = f[(k + f.size() - 1) % f.size()];
        const FacePoint& b = f[k];
        const FacePoint& c = f[(k + 1) % f.size()];
        if ((b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x) < -1e-9) return false;
    }
    return true;
}

std::set<std::pair<double, double>> CornersOf(const FaceCorners& f) {
    std::set<std::pair<double, double>> out;
    for (const FacePoint& p : f) out.insert({p.x, p.y});
    return out;
}

// Each face of the table comes in as convex pieces of at most its corner
// limit, each running round as the face does, that cover the face's area
// exactly (their areas add up to the face's, worked by hand).
TEST(FaceGeometry, FacesComeApartIntoConvexPiecesThatCoverThem) {
    // A comb of 5 teeth, each 1 wide and 2 high on a back 11 x 1: area 11 + 5 * 2 = 21.
    FaceCorners comb = {{0, 0, 0}, {11, 0, 0}, {11, 1, 0}};
    for (int t = 4; t >= 0; --t) {
        const double x = 2.0 * t + 1;
        comb.push_back({x + 1, 1, 0});
        comb.push_back({x + 1, 3, 0});
        comb.push_back({x, 3, 0});
        comb.push_back({x, 1, 0});
    }
    comb.push_back({0, 1, 0});
    // A convex 40-gon on the unit circle: 20 sin(2 pi / 40) = 3.1286893.
    FaceCorners circle;
    for (int k = 0; k < 40; ++k) circle.push_back({std::cos(k * M_PI / 20), std::sin(k * M_PI / 20), 0});
    // The L of three unit squares, clockwise.
    const FaceCorners l = {{0, 0, 0}, {0, 2, 0}, {1, 2, 0}, {1, 1, 0}, {2, 1, 0}, {2, 0, 0}};
    struct Case {
        const char* name;
        FaceCorners face;
        size_t most;
        double area;
        size_t pieces;  // 0: any number
    } cases[] = {
        {"comb", comb, 32, 21, 0},
        {"40 corners, 32 the most", circle, 32, 20 * std::sin(M_PI / 20), 0},
        {"40 corners, 6 the most", circle, 6, 20 * std::sin(M_PI / 20), 0},
        {"clockwise L", l, 32, -3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<FaceCorners> pieces = ConvexPieces(c.face, c.most);
        ASSERT_FALSE(pieces.empty());
        if (c.pieces) EXPECT_EQ(pieces.size(), c.pieces);
        EXPECT_GT(pieces.size(), 1u);
        double area = 0;
        for (const FaceCorners& p : pieces) {
            EXPECT_LE(p.size(), c.most);
            EXPECT_GE(p.size(), 3u);
            FaceCorners ccw = p;
            if (c.area < 0) ccw.assign(p.rbegin(), p.rend());
            EXPECT_TRUE(ConvexCounterClockwise(ccw));
            area += TwiceArea(p) / 2;
        }
        EXPECT_NEAR(area, c.area, 1e-9);
    }
}

// A face that crosses itself comes in as pieces that cover what it winds
// round once, all running round as its largest part does:
// - a bow-tie of two unit-square halves, (0,0) (2,2) (2,0) (0,2), crossing
//   at (1,1): its lobes cancel (no area as a whole), each of area 1;
// - an uneven one, (0,0) (6,4) (6,0) (0,2): its sides y = 2x/3 and y = 2 -
//   x/3 cross at (2, 4/3); the lobes are the triangles on x = 0 (base 2,
//   height 2: area 2) and on x = 6 (base 4, height 4: area 8), run round
//   clockwise as the larger one is;
// - a five-pointed star drawn as one outline through every second corner
//   of the unit circle: its points and its middle, which the outline winds
//   round twice, once: ten triangles from the middle to a point and a
//   corner of the inner pentagon, whose radius is r = cos 72 / cos 36,
//   10 * (1/2) * 1 * r * sin 36.
// An outline that runs round a square and then round a part inside it the
// other way leaves that part (3..7 x 3..6) a hole: no piece holds it, and
// the face is told as left out; so is a face crossing itself 33 times.
TEST(FaceGeometry, FacesThatCrossThemselvesComeApartIntoWhatTheyEnclose) {
    const double d36 = M_PI / 5, d72 = 2 * M_PI / 5;
    FaceCorners star;
    for (int k = 0; k < 5; ++k) star.push_back({std::cos(M_PI / 2 + 2 * k * d72), std::sin(M_PI / 2 + 2 * k * d72), 0});
    struct Case {
        const char* name;
        FaceCorners face;
        double area;
        int turn;  // 1 counter-clockwise, -1 clockwise, 0 either
        size_t pieces;
    } cases[] = {
        {"bow-tie", {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}, 2, 0, 2},
        {"uneven bow-tie", {{0, 0, 0}, {6, 4, 0}, {6, 0, 0}, {0, 2, 0}}, 10, -1, 2},
        {"star", star, 10 * 0.5 * (std::cos(d72) / std::cos(d36)) * std::sin(d36), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool leftOut = true;
        const std::vector<FaceCorners> pieces = ConvexPieces(c.face, 32, &leftOut);
        EXPECT_FALSE(leftOut);
        ASSERT_FALSE(pieces.empty());
        if (c.pieces) EXPECT_EQ(pieces.size(), c.pieces);
        const bool clockwise = TwiceArea(pieces[0]) < 0;
        if (c.turn) EXPECT_EQ(clockwise, c.turn < 0);
        double area = 0;
        for (const FaceCorners& p : pieces) {
            FaceCorners ccw = p;
            if (clockwise) ccw.assign(p.rbegin(), p.rend());
            EXPECT_TRUE(ConvexCounterClockwise(ccw));
            EXPECT_GT(TwiceArea(ccw), 0);
            area += TwiceArea(ccw) / 2;
        }
        EXPECT_NEAR(area, c.area, 1e-9);
    }
    EXPECT_FALSE(FaceHasArea(cases[0].face));

    const FaceCorners hole = {{0, 0, 0},  {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 6, 0},
                              {7, 6, 0},  {7, 3, 0},  {3, 3, 0},   {3, 8, 0},  {-1, 8, 0}};
    FaceCorners zigzag;  // 34 corners up and down whose 33 sides each cross its base
    for (int k = 0; k < 34; ++k) zigzag.push_back({double(k), k % 2 ? 1.0 : -1.0, 0});
    zigzag.push_back({34, 0, 0});
    zigzag.push_back({-1, 0, 0});
    for (const FaceCorners& face : {hole, zigzag}) {
        bool leftOut = false;
        EXPECT_TRUE(ConvexPieces(face, 32, &leftOut).empty());
        EXPECT_TRUE(leftOut);
    }
}

// A convex face of few enough corners stays whole; repeated corners are
// passed over; a face whose corners lie on one line gives no piece.
TEST(FaceGeometry, WholeFacesStayAndFacesWithoutAreaGiveNoPiece) {
    const FaceCorners square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    ASSERT_EQ(ConvexPieces(square, 32).size(), 1u);
    EXPECT_EQ(CornersOf(ConvexPieces(square, 32)[0]), CornersOf(square));
    const std::vector<FaceCorners> twice = ConvexPieces({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}}, 32);
    ASSERT_EQ(twice.size(), 1u);
    EXPECT_EQ(twice[0].size(), 3u);
    EXPECT_TRUE(ConvexPieces({{0, 0, 0}, {1, 1, 1}, {3, 3, 3}}, 32).empty());
    EXPECT_TRUE(ConvexPieces({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}, 32).empty());
    EXPECT_FALSE(FaceHasArea({{0, 0, 0}, {2, 0, 0}, {1, 0, 0}}));
    EXPECT_TRUE(FaceHasArea({{0, 0, 0}, {2, 0, 0}, {1, 1e-4, 0}}));
}

// On the grid of a box 2 units high a unit is 8192 shape units: a corner
// 0.0001 above the base lands at 0.8192, so on 0, and the sliver it makes
// has no area there, while one 0.0002 above lands at 1.6384, on 1, and
// keeps some. A face whose corners lie on one line stays out anyway.
TEST(FaceGeometry, FacesWithoutAreaOnTheShapeGridStayOut) {
    const FaceCorners square = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    const FaceCorners low = {{0, 0, 0}, {2, 0, 0}, {1, 0.0001, 0}};
    const FaceCorners higher = {{0, 0, 0}, {2, 0, 0}, {1, 0.0002, 0}};
    const FaceCorners line = {{0, 0, 0}, {5, 5, 0}};
    const FaceCorners flat = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    EXPECT_EQ(FacesThatComeIn({square, low, higher, flat}, {}), (std::vector<bool>{true, false, true, false}));
    // A line (which always comes in) reaching to 5 widens the box: a unit is
    // 3276.8 shape units, and 0.0002 lands at 0.655, on 0.
    EXPECT_EQ(FacesThatComeIn({square, higher, line}, {}), (std::vector<bool>{true, false, true}));
    const ShapeGrid wide({{0, 0, 0}, {5, 5, 0}});
    EXPECT_EQ(wide.At({2.5, 0.0002, 0}), (std::array<int64_t, 3>{8192, 0, 0}));
    EXPECT_FALSE(FaceHasAreaOnGrid(higher, wide));
    // An insertion point far out does the same.
    EXPECT_EQ(FacesThatComeIn({square, higher}, {{0, 5, 0}}), (std::vector<bool>{true, false}));
    // A box flat on an axis puts every point at 0 on it.
    EXPECT_EQ(ShapeGrid({{0, 0, 3}, {4, 4, 3}}).At({1, 2, 3}), (std::array<int64_t, 3>{4096, 8192, 0}));
}

}  // namespace
