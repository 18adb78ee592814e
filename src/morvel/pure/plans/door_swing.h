// A side-hung leaf's swing in plan, without the host: the leaf turns open
// about the vertical line through its hinge side's outer front edge, and the
// largest angle it reaches clear of the solids around it is read off in
// steps. The planners use it to say how far a door beside a neighbour
// standing proud of its front opens.
#pragma once

#include <vector>

#include "util/plan_geometry.h"

namespace morvel::door_swing {

// The solids about a leaf are plan boxes in the leaf's cabinet frame (x
// along the width, the front toward -y), cm.
using util::Box;

// A closed leaf: its width x0..x1, its front face at y_front and its back
// face at y_back (y_front < y_back), hinged on its left or right edge.
struct Leaf {
    double x0 = 0.0, x1 = 0.0, y_front = 0.0, y_back = 0.0;
    bool hinge_left = true;
};

// The area of plan the leaf, opened `deg` degrees, shares with the box, cm2.
double shared_area(const Leaf& leaf, double deg, const Box& box);

// The same of a convex polygon in plan (its corners in either order): a
// neighbour standing at an angle to the leaf's cabinet.
using util::Vec2;
double shared_area(const Leaf& leaf, double deg, const std::vector<Vec2>& convex);

// The plan box the leaf stays in at every angle it turns to: the square
// about its hinge line whose half side is its reach from that line (the
// diagonal of its width and thickness), grown by a hair for rounding. A
// solid clear of it shares nothing with the leaf, however far it opens.
Box swept_box(const Leaf& leaf);

// Whether two plan boxes overlap (touching is no overlap).
bool overlaps(const Box& a, const Box& b);

// The largest angle, in `step`-degree steps up to `max_deg`, to which the
// leaf opens sharing no more than `min_area` cm2 with any of the boxes:
// max_deg when it opens all the way, 0 when it meets one at the first step.
// Boxes clear of the leaf's swept box are passed over unturned.
int opening_limit(const Leaf& leaf, const std::vector<Box>& boxes, int max_deg = 95, int step = 5,
                  double min_area = 0.01);

}  // namespace morvel::door_swing
