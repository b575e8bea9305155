// The shape verifier: checks the facets of one shape or of every shape of
// the chunk for faults that spoil drawing (facets not planar, concave, with
// repeated points; coplanar pairs that are the same, contain one another or
// overlap) and writes a report into the shell's log window, which the user
// can abort.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Finding codes, with the facet being checked (a) and a later facet (b).
enum : int16_t {
    VERIFY_CONTAINS = 1,      // a lies in b ("a contained by b")
    VERIFY_CONTAINED = 2,     // b lies in a ("b contained by a")
    VERIFY_OVERLAPS = 3,
    VERIFY_SAME = 4,
    VERIFY_NOT_PLANAR = 6,
    VERIFY_CONCAVE = 7,
    VERIFY_DUPLICATE_POINTS = 8,
};
constexpr int32_t kVerifyMaxFindings = 12;
struct T_VERIFYFINDING {
    int16_t code;
    int16_t a;
    int16_t b;
};
constexpr float kVerifyPlanarTolerance = 0.02f;
constexpr float kVerifyTolerance = 0.001f;

// The findings of one shape (at most 12; a thirteenth stops the checks and
// makes the count 13). The shape at `shape` must lie whole before `end`.
int32_t CheckShapeFacets(const uint8_t* shape, const uint8_t* end, std::vector<T_VERIFYFINDING>* findings);
// The report lines of one shape's findings (heading, lines, " ...").
std::string ShapeVerifyReport(const char* name, int32_t number, int32_t count, const std::vector<T_VERIFYFINDING>& findings);
// Checks shape n of the chunk, or every shape for n = -1, writing the
// report; 0x58000001, or 0x58000002 when the user aborted.
uint32_t VerifyShapes(int32_t n);

void VerifyCurrentShape();  // 0x4D009079
void VerifyAllShapes();     // 0x4D00907A
