// A cheap lower bound on the profiles a sketch's curves make, counted before
// they are arranged (the arrangement of thousands of curves takes seconds):
// the closed loops of straight lines that lie apart from every other curve.
// A loop is a set of lines joined end to end into one cycle, every corner
// shared by exactly two of its lines, its corners not all on one line; it lies
// apart when its box meets the box of no other loop or curve. Each such loop
// bounds at least one profile of its own, so a sketch holds at least as many
// profiles as it has loops apart. Curves of any other kind (arcs, circles,
// splines) are given by their boxes: they keep the loops they meet from being
// counted and are never counted themselves.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "util/plan_geometry.h"
#include "util/segment.h"

namespace morvel::loops_apart {

using util::Box;
using util::Segment;

// Corners closer than this (cm) are one corner, and boxes closer than this meet.
inline constexpr double JOIN_CM = 1e-4;

// The loops apart among `lines`; a line with a coordinate that is not finite
// is left out (its sketch is refused when it is arranged).
std::size_t count(const std::vector<Segment>& lines, const std::vector<Box>& other_curves);

}  // namespace morvel::loops_apart
