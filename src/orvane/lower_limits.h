// Lower bounds on the number of boards a set of parts needs. A bound is a
// promise: no layout of these parts uses fewer boards.
//
// The bounds work on cut-gap-inflated sizes: every part and the usable board
// grow by one cut gap, which turns "at least one cut gap apart" into plain
// non-overlap.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "orvane/nesting.h"

namespace orvane::lower_limits {

namespace detail {
using nesting::EPS;
}

using Orientation = std::pair<double, double>;
// One list per part: its allowed orientations (width, height), the given one first.
using Items = std::vector<std::vector<Orientation>>;

// The best bound for real part sizes on a board with a cut gap and an edge
// margin (tried with the gap and, when the gap is positive, without it).
int board_bound(const nesting::Dims& dims, const std::vector<bool>& turns, double sheet_w, double sheet_h,
                double cut_gap, double edge);
// The best of the three bounds on an already inflated problem; 0 when there is
// nothing to bound or a part fits the board in none of its orientations.
int lower_bound(const Items& items, double bw, double bh);

bool _fits_together(const std::vector<Orientation>& oa, const std::vector<Orientation>& ob, double bw, double bh);
int area_bound(const Items& items, double bw, double bh);
int big_parts_bound(const Items& items, double bw, double bh);

using Dff = std::function<double(double)>;
double _ident(double x);
Dff _u_eps(double eps);
Dff _u_k(int k);
// The dual-feasible-function family of one axis, for normalised sizes.
std::vector<Dff> family(const std::vector<double>& values, int max_eps = 12);
// Indexes of the threshold values kept by family(), for testing the sampling.
std::vector<double> family_thresholds(const std::vector<double>& values, int max_eps = 12);
int dff_bound(const Items& items, double bw, double bh, int max_eps = 12, std::size_t max_parts = 600);

}  // namespace orvane::lower_limits
