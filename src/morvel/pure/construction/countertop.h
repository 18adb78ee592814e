// Which countertop slabs form one continuous top: a touch test between two
// world boxes and the partition of a list of boxes into groups.
#pragma once

#include <vector>

#include "util/world_box.h"

namespace morvel::countertop {

// Two boxes still touch when the gap between them along an axis is at most
// this many centimetres.
inline constexpr double DEFAULT_TOUCH_TOL = 0.2;

// True when the extents overlap or lie at most tol apart on all three axes.
bool boxes_touch(const util::WorldBox& a, const util::WorldBox& b, double tol = DEFAULT_TOUCH_TOL);

// Connected groups of touching boxes: every index once, each group ascending,
// groups ordered by their lowest index.
std::vector<std::vector<int>> group_touching(const std::vector<util::WorldBox>& boxes, double tol = DEFAULT_TOUCH_TOL);

}  // namespace morvel::countertop
