// Ranking of two finished layouts of the same parts: fewer boards, then less
// on the emptiest board, then more shared edge length (edges exactly one cut
// gap apart, which the CAM stage cuts with one common-line pass).
#pragma once

#include <tuple>
#include <vector>

#include "orvane/nesting.h"

namespace orvane::plyrank {

// Total length over which two parts of one board face each other exactly one
// cut gap apart (within tol).
double shared_edge_length(const std::vector<nesting::Sheet>& sheets, double cut_gap, double tol = 1e-4);

// (boards, used area of the emptiest board, minus the shared edge length);
// lower ranks first.
using RankKey = std::tuple<int, double, double>;
RankKey plyrank(const std::vector<nesting::Sheet>& sheets, double cut_gap);

}  // namespace orvane::plyrank
