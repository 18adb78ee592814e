// The segment: a straight piece between two plan points, [start, end]. Every
// layer's wall face, ring edge and drawn line in plan is this one type; a
// construction line as a sketch hands it over (its raw coordinates) is not.
#pragma once

#include <array>

#include "util/vec.h"

namespace util {

using Segment = std::array<Vec2, 2>;

}  // namespace util
