// CAM preparation: a sheet's operations regrouped into tool blocks. The
// stages of a sheet add their operations one after the other (holes, routed
// fields and grooves, then the cutouts and tab removal), so operations of one
// tool end up scattered and every change of tool costs time on the machine.
// Once every operation of the sheet exists, the setup's operations are moved
// into the order the posting plan gives (gcode_plan::block_order: interior
// work grouped per tool, the final stage last), when that order has fewer
// tool changes. Posting reads the tools with the same reader
// (nc_post_tool::_tool_of), so the blocks made here are the files posted.
#pragma once

#include <string>

#include "host/cam/cam.h"
#include "morvel/cam/gcode_plan.h"

namespace morvel::machining_setup {

// Moves the operations into tool-block order when it saves tool changes and
// returns one line for the diagnostic:
//   "not read (<error>)"                  the operation list could not be read
//   "N tool change(s), already minimal"   nothing to gain: nothing moved
//   "N tool change(s); reorder refused (<error>)"
//                                         a move failed; the moves before it stay
//   "N -> M tool change(s) (interior grouped per tool)"
// The first planned operation is moved before the tree's first when it is
// another; then each planned operation after the one planned before it.
// A failure building the records or the plan reaches the caller.
std::string _order_by_tool_blocks(const host::Ptr<host::cam::Setup>& setup);

}  // namespace morvel::machining_setup
