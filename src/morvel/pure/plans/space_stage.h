// Cabinets that would share space once built: two footprints drawn into one
// another, an island standing where a run's doors and drawers open, and a
// front facing a wall too near for them to open. Each is not built, with
// the mend: no part of it could stand there, and a shop building it would
// cut parts that meet.
//
// Pure: plain records and the planned frames; no host.
#pragma once

#include "morvel/pure/plans/plan_state.h"

namespace morvel::batch_plan {

// How far two footprints may reach into one another and still stand apart:
// lines drawn on one another, give or take the drawing.
inline constexpr double INTO_TOL_CM = 0.5;

// How deep two planned footprints (a rectangle's; an island's stone) reach
// into one another in plan, cm: the least overlap of their extents along
// the sides of either; 0 when they stand apart.
double plan_overlap(const Frame& a, const Frame& b);

// A cabinet under the least a carcass is built at (MIN_CABINET_CM) in its
// drawn width or depth or its height (a height code of 100 mm, say) is not
// built, with the size to write: its builder could make no carcass of it.
// A kind of its own (a cover panel, an appliance's housing, an island) is
// sized by its own plan.
void refuse_under_the_least(Planning& p);

// A cabinet drawn into another at a height they share (a cabinet drawn at an
// angle into a run's end, a rectangle of one sketch drawn over one of
// another) is not built: an island before any other, then one drawn at an
// angle, else the later of the two in pick order. An outline drawn twice is
// told apart (tell_outlines_drawn_twice); cover strips find their own place.
void refuse_drawn_into_others(Planning& p);

// An island whose stone stands in the lane before a floor cabinet's front
// that its doors and drawers open into (as deep as the cabinet and two
// fronts) is not built, with how far it stands from that front.
void refuse_islands_before_fronts(Planning& p);

// A cabinet drawn at an angle that stands in that lane before a floor
// cabinet's front (its side through the run's front corner, its own front
// corner further out, on a chamfer wall) is not built either: the drawers
// there would be pulled into it. Its front corner on the run's front corner
// stands clear of the lane and is built.
void refuse_angled_before_fronts(Planning& p);

// A cabinet whose planned front faces a wall of the drawn room nearer than
// it is deep (an arrow drawn toward the wall, a niche too narrow to turn it
// out of), or with a wall at an angle across the lane before its front
// nearer than that (a chamfered corner before a peninsula's end), is not
// built: its doors and drawers would open into the wall.
void refuse_fronts_on_walls(Planning& p);

}  // namespace morvel::batch_plan
