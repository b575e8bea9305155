// The shape verifier on a table of shapes the test builds, each with one
// fault (or none): the findings and the report lines are worked out by hand
// from the points' coordinates.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "editors/shape/shape_verifier.h"
#include "engine/shape/shape_data.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

using P = std::array<int, 3>;

// Absolute points 8, 9, ... at the given coordinates; each facet a list of
// point numbers, walked through edges of its own.
Bytes VerifyShape(const std::vector<P>& points, const std::vector<std::vector<int>>& facets) {
    // Each point becomes four 16-bit values, a leading 0 and then x, y and z. Its number is never
    // stored: it follows from the order here, so the first point is 8, the second 9.
    Bytes records;
    for (const P& p : points) records = Cat({records, I16s({0, p[0], p[1], p[2]})});
    Bytes edges, facetRecords;
    // Runs on across facets instead of restarting, so it numbers the next edge and ends as the
    // total that section 1 needs.
    int e = 0;
    for (size_t f = 0; f < facets.size(); ++f) {
        const std::vector<int>& v = facets[f];
        Bytes record = Cat({Bytes{uint8_t(v.size()), 0}, I16s({int(f + 1)})});
        for (size_t j = 0; j < v.size(); ++j) {
            // The modulo closes the loop: facet {8, 9, 10} gives the edges 8-9, 9-10 and 10-8. The
            // order of the list sets the direction the facet is walked in.
            edges = Cat({edges, I16s({v[j], v[(j + 1) % v.size()]})});
            record = Cat({record, I16s({e++})});
        }
        facetRecords = Cat({facetRecords, record});
    }
    // Sections 1 and 2 start with their counts, so they can only be put together once the loop has
    // counted every edge. The -1 follows the last section.
    return Cat({Section(0, Cat({I16s({int(points.size()), 1}), records})), Section(1, Cat({I16s({e}), edges})),
                Section(2, Cat({I16s({int(facets.size())}), facetRecords})), I16s({-1})});
}

// A count of zero skips the report and yields an empty string, which is why sound shapes are
// expected as "" without even the heading.
std::string Report(const Bytes& shape) {
    std::vector<T_VERIFYFINDING> findings;
    const int32_t count = CheckShapeFacets(shape.data(), shape.data() + shape.size(), &findings);
    return count == 0 ? "" : ShapeVerifyReport("S", 0, count, findings);
}

// kSmall lies wholly inside kSquare, in the same plane z = 0, and no sides touch.
const std::vector<P> kSquare = {{0, 0, 0}, {30, 0, 0}, {30, 30, 0}, {0, 30, 0}};
const std::vector<P> kSmall = {{10, 10, 0}, {20, 10, 0}, {20, 20, 0}, {10, 20, 0}};
// The first argument is taken by value, so the shared constants stay unchanged. In Join(kSquare,
// kSmall) the large square is points 8 to 11 and the small one 12 to 15.
std::vector<P> Join(std::vector<P> a, const std::vector<P>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(ShapeVerifier, FindsEachFaultOfItsShapeAndPassesSoundOnes) {
    struct Case {
        const char* what;
        Bytes shape;
        std::string report;
    };
    const std::string head = "\r\nShape S\r\n";
    // The L-shape is concave at (10, 10): the turn there has cross product -100, while the turn at
    // (20, 0) has +200. Containment names the inner facet first whatever the facet order, whereas
    // the overlap and duplicate lines name the later facet first. Squares that share only a side
    // have no common area and give no finding.
    const std::vector<Case> cases = {
        {"two triangles apart", VerifyShape({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {20, 0, 0}, {30, 0, 0}, {20, 10, 0}}, {{8, 9, 10}, {11, 12, 13}}), ""},
        {"a quadrilateral's last point out of the plane",
         VerifyShape({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 5}}, {{8, 9, 10, 11}}), head + " Facet 1 is not planar\r\n"},
        {"an L-shaped hexagon",
         VerifyShape({{0, 0, 0}, {20, 0, 0}, {20, 10, 0}, {10, 10, 0}, {10, 20, 0}, {0, 20, 0}}, {{8, 9, 10, 11, 12, 13}}),
         head + " Facet 1 is concave\r\n"},
        {"two consecutive vertices on one place",
         VerifyShape({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {10, 10, 0}}, {{8, 9, 10, 11}}), head + " Facet 1 has duplicate points\r\n"},
        {"the same triangle twice", VerifyShape({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {{8, 9, 10}, {8, 9, 10}}),
         head + " Facet 2 is the same as Facet 1\r\n"},
        {"the same triangle facing the other way", VerifyShape({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {{8, 9, 10}, {10, 9, 8}}), ""},
        {"a small square in a large one, large first", VerifyShape(Join(kSquare, kSmall), {{8, 9, 10, 11}, {12, 13, 14, 15}}),
         head + " Facet 2 contained by Facet 1\r\n"},
        {"a small square in a large one, small first", VerifyShape(Join(kSquare, kSmall), {{12, 13, 14, 15}, {8, 9, 10, 11}}),
         head + " Facet 1 contained by Facet 2\r\n"},
        {"two squares overlapping",
         VerifyShape({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}, {10, 10, 0}, {30, 10, 0}, {30, 30, 0}, {10, 30, 0}},
                     {{8, 9, 10, 11}, {12, 13, 14, 15}}),
         head + " Facet 2 overlaps Facet 1\r\n"},
        {"two squares touching along an edge",
         VerifyShape({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {10, 0, 0}, {20, 0, 0}, {20, 10, 0}, {10, 10, 0}},
                     {{8, 9, 10, 11}, {12, 13, 14, 15}}),
         ""},
        {"two squares in parallel planes",
         VerifyShape({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 5}, {10, 0, 5}, {10, 10, 5}, {0, 10, 5}},
                     {{8, 9, 10, 11}, {12, 13, 14, 15}}),
         ""},
    };
    // EXPECT_EQ does not stop the test, so the remaining cases still run after a mismatch, and the
    // text of the case tells which one failed.
    for (const Case& c : cases) EXPECT_EQ(Report(c.shape), c.report) << c.what;
}

TEST(ShapeVerifier, ThirteenFindingsStopTheShapeAtTwelveLines) {
    // 20 L-shaped hexagons, each in a plane of its own (z = 10 k).
    std::vector<P> points;
    std::vector<std::vector<int>> facets;
    for (int k = 0; k < 20; ++k) {
        std::vector<int> f;
        for (const P& p : std::vector<P>{{0, 0, 0}, {20, 0, 0}, {20, 10, 0}, {10, 10, 0}, {10, 20, 0}, {0, 20, 0}}) {
            // The number is taken before the point is added, so the first is 8 and hexagon k uses
            // 8 + 6k to 13 + 6k.
            f.push_back(8 + int(points.size()));
            // The separate heights keep the equal outlines from being compared as duplicates,
            // leaving concavity as the one fault of each facet.
            points.push_back({p[0], p[1], 10 * k});
        }
        facets.push_back(f);
    }
    std::string expected = "\r\nShape S\r\n";
    // All 20 facets are concave, but only the first twelve are named, and a single line of dots
    // stands for the rest.
    for (int k = 1; k <= 12; ++k) expected += " Facet " + std::to_string(k) + " is concave\r\n";
    expected += " ...\r\n";
    EXPECT_EQ(Report(VerifyShape(points, facets)), expected);
}
