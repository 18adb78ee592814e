// The drawn rectangle: one rectangle drawn on a plan, in world cm. Every
// planner that reads a batch's rectangles reads this one type; one that keeps
// more of a drawing (its codes, its outline, its kind) holds it beside them.
#pragma once

#include <optional>

#include "util/vec.h"

namespace util {

// `width` along its width direction, `depth` along its depth direction (none
// when the drawing gives none), its origin corner (x, y, z), the least corner
// when it lies on the axes, and for one drawn at an angle its width and depth
// unit vectors (none: world +X and +Y).
struct DrawnRect {
    double width = 0.0;
    std::optional<double> depth;
    double x = 0.0, y = 0.0, z = 0.0;
    std::optional<Vec3> wdir, ddir;
};

}  // namespace util
