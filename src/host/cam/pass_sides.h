// What lies on either side of a pass: for the passes that sever the last
// material holding parts (a tab removal), which of the setup's bodies the
// tool's way borders on its left and on its right, or the sheet round them.
// Host-internal, with OpenCASCADE types; work coordinates, centimetres.
#pragma once

#include <vector>

#include <gp_Trsf.hxx>

#include "host/cam/internal.h"
#include "host/cam/floors.h"
#include "host/cam/motion.h"

namespace host::cam::detail {

// Per path, the bodies (their places in bodies_of(setup)) just beyond the
// way a tool of radius `radius` sweeps along it, on its left and its right,
// looked at 0.02 cm past that way at a quarter, the middle and three
// quarters of the path, halfway up the body. Where no body holds a point,
// -3 where `floors` have the board cut through there (the pass
// joins nothing on that side), -1 where the waste is plainly the sheet's
// frame (along one of the axes from the point to the stock's edge no body
// lies within a tool's width and `floors` have the board cut through
// nowhere, so no cut parts it from the edge: a strip between two kerfs
// that a pass past a corner crosses is not), else -2
// (waste a ring of parts and their cuts may enclose). Of the three points a
// body wins, then -2, then -1. A path of several straight strokes whose middles
// have two bodies beside them (a joint's pass, along one part and back along
// the other) joins those two. Its `near`: the bodies whose boxes come
// within a cutter's width of the tool's way (3 x `radius` of the path).
std::vector<motion::PassSides> pass_sides(const SetupState& setup, const Frame& f, const std::vector<motion::Path>& paths,
                                          double radius, const motion::Floors& floors);

}  // namespace host::cam::detail
