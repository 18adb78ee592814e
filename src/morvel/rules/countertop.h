// Which countertop slabs form one continuous top: a touch test between two
// axis-aligned boxes and the partition of a list of boxes into groups.
#pragma once

#include <array>
#include <vector>

namespace morvel::countertop {

// Two boxes still touch when the gap between them along an axis is at most
// this many centimetres.
inline constexpr double DEFAULT_TOUCH_TOL = 0.2;

// (min_x, min_y, min_z, max_x, max_y, max_z).
using Box = std::array<double, 6>;

// True when the extents overlap or lie at most tol apart on all three axes.
bool boxes_touch(const Box& a, const Box& b, double tol = DEFAULT_TOUCH_TOL);

// Connected groups of touching boxes: every index once, each group ascending,
// groups ordered by their lowest index.
std::vector<std::vector<int>> group_touching(const std::vector<Box>& boxes, double tol = DEFAULT_TOUCH_TOL);

}  // namespace morvel::countertop
