// The plan vocabulary: points, rings and boxes in a plane parallel to the
// floor or a sheet, as the planners, the machining rules, the room, the
// nesting side and the camera read them. One set of types and the few
// operations they all need; a value that carries more (a unit, a
// placement, a height) is its module's own type built on these.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

#include "util/vec.h"

namespace util {

// A point in plan is a Vec2 (x, y).
//
// A ring: the points round one closed outline in order, the first point not
// repeated (or repeated once at the end, as a reader hands it over).
using Ring = std::vector<Vec2>;

// An axis-aligned box in plan: (x0, y0, x1, y1), the minimum corner then the
// maximum, x0 <= x1 and y0 <= y1. A box made from two corners in any order
// goes through box_of_corners.
using Box = std::array<double, 4>;

// The box two opposite corners span, given in either order; on equal values
// the first corner's is taken.
Box box_of_corners(const Vec2& a, const Vec2& b);

// The smallest box holding every point; none for no points.
std::optional<Box> box_of(const Ring& points);

// The smallest box holding both.
Box box_union(const Box& a, const Box& b);

inline double box_width(const Box& b) { return b[2] - b[0]; }
inline double box_depth(const Box& b) { return b[3] - b[1]; }

// True when p lies in the box grown by pad on every side, its edges included.
bool box_contains(const Box& b, const Vec2& p, double pad = 0.0);

// The ring's area, positive when it runs counter-clockwise; 0 for fewer
// than three points. A closing point equal to the first adds nothing.
double ring_area(const Ring& ring);

// The ring clipped to the half-plane where side(p) >= 0, one step of
// Sutherland-Hodgman: each point on or inside the boundary is kept, and where
// an edge from p to q crosses it the crossing p + t (q - p), t = side(p) /
// (side(p) - side(q)), comes after p. side is linear in the point (a signed
// distance from the boundary, or a multiple of one); a convex ring clipped
// by each side of a convex outline in turn is their overlap. Empty when no
// point lies inside.
Ring clip_to_half_plane(const Ring& ring, const std::function<double(const Vec2&)>& side);

// Where an edge's crossing with the row through p is measured from: the
// edge's end (the later point of the ring) or its start. Both give the same
// answer but for a point on a slanted edge, which rounding puts either side,
// and not always the same side by both; each caller keeps the one its
// results were made with.
enum class CrossFrom { EdgeEnd, EdgeStart };

// Whether p lies inside the ring, by the even-odd rule: a crossing counts
// where an edge passes the row through p (its one end above the row, the
// other on or below it) strictly to the right of p. So of a point on an
// axis-aligned edge, one on a left or bottom edge is inside and one on a
// right or top edge is outside, in either winding; a point on a slanted
// edge may fall either way (see CrossFrom). A ring of under three points or
// no area holds nothing. R is any sequence of points p with p[0], p[1]
// (x, y), the first point not repeated or repeated once at the end.
template <class R>
bool ring_contains(const R& ring, const Vec2& p, CrossFrom from = CrossFrom::EdgeEnd) {
    bool inside = false;
    const std::size_t n = std::size(ring);
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const auto& a = ring[i];  // the edge's end
        const auto& b = ring[j];  // its start
        if ((a[1] > p[1]) == (b[1] > p[1])) continue;
        const double x = from == CrossFrom::EdgeEnd ? (b[0] - a[0]) * (p[1] - a[1]) / (b[1] - a[1]) + a[0]
                                                    : b[0] + (p[1] - b[1]) * (a[0] - b[0]) / (a[1] - b[1]);
        if (p[0] < x) inside = !inside;
    }
    return inside;
}

}  // namespace util
