// The small shape the world editor's colour and texture tests share: a box
// whose facet section lists three square facets in the order 3, 1, 2, with
// the colours 10, 20, 30 and a pad byte.
#pragma once

#include "tests/support/world_builder.h"

namespace worldtest {

// A square facet over the box's four corners 0, 4, 6, 2.
inline Bytes SquareFacet(int number) { return Cat({Bytes{4, 0}, I16s({number, 0, 1, 2, 3})}); }
// Facets listed 3, 1, 2; colours 10, 20, 30 and a pad byte.
inline Bytes ThreeFacetShape() {
    return Cat({Section(0, I16s({0, 1})), Section(1, I16s({4, 0, 4, 4, 6, 6, 2, 2, 0})),
                Section(2, Cat({I16s({3}), SquareFacet(3), SquareFacet(1), SquareFacet(2)})), Section(3, Bytes{10, 20, 30, 0}),
                Section(6, I32s({1000, 1000, 1000}))});
}

}  // namespace worldtest
