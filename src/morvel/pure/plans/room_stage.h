// The room is drawn in a sketch of its own: the picked profile's boundary is
// the inside face of the walls; opening boxes are the other rectangles of
// that sketch (closed ones, or drawn with construction lines) with their
// WINDOW / DOOR texts; CEILING and WALL texts anywhere else in the sketch.
// The batch's cabinets are read from their planned frames and texts (the
// room comes before they are built): their heights settle the ceiling, the
// base runs' back edges and the uppers' undersides bound the backsplash.
//
// Pure: plain records and the pure planners; no host.
#pragma once

#include "morvel/pure/plans/plan_state.h"

namespace morvel::batch_plan {

// Plans the room drawing against the cabinets; a profile picked as the
// room and as a cabinet is the room only.
void plan_room(Planning& p);

// A cabinet drawn through a wall of the room (its footprint reaching past
// the outline, a chimney breast's corner standing inside it) is not built,
// with the mend: no part of it could stand there.
void refuse_drawn_through_walls(Planning& p);

}  // namespace morvel::batch_plan
