// Triangle meshes of solids for display (the binary glTF export).
#pragma once

#include <TopoDS_Shape.hxx>

namespace host::fusion {

// The chordal deflection and the angle of the display meshes: 1 mm and
// 0.5 rad.
inline constexpr double kDisplayDeflection = 0.1;
inline constexpr double kDisplayAngle = 0.5;

// Meshes every face of `shape` for display, at kDisplayDeflection and
// kDisplayAngle, and stores the triangulations on its faces (the edges keep
// no polygons on them: a display mesh is read face by face). A band of a
// cylinder (a drilled hole's wall: two circles and a seam) is meshed as a
// strip between the nodes of its two circles, a convex plane face (a blind
// hole's floor, a panel's edge face) as a fan from one of its corners; every
// other face by the Delabella algorithm (on a panel face pierced by a hundred
// shelf-pin holes it takes half the time of the default one, with the same
// nodes and the same covered area). Either way a face's triangles use exactly
// the nodes of its edges' discretised polygons, so that faces sharing an edge
// meet without a crack.
void mesh_for_display(const TopoDS_Shape& shape);

}  // namespace host::fusion
