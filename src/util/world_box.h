// The world box: an axis-aligned box in the model's world, (x0, y0, z0, x1,
// y1, z1), the minimum corner then the maximum. Every layer's 3-D box is this
// one type; a box in plan is util::Box (plan_geometry.h).
#pragma once

#include <array>

namespace util {

using WorldBox = std::array<double, 6>;

}  // namespace util
