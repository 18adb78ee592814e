// Host-internal, with OpenCASCADE types: where a setup's bodies lie. The
// generator reads its geometry through these, and the test kit's dump of the
// laid bodies (host/cam/laid_bodies.h) reads the same frames.
#pragma once

#include <vector>

#include <TopoDS_Shape.hxx>
#include <gp_Trsf.hxx>

#include "host/cam/internal.h"
#include "host/fusion/brep.h"

namespace host::cam::detail {

// The transform from a body's own frame (as its object reports shapes) to
// the world: identity for a proxy and for the root's bodies.
gp_Trsf body_to_world(const fusion::BRepBody& b);
// World to work coordinates.
gp_Trsf world_to_wcs(const Frame& f);
// `s` moved by `t` (itself when `t` is the identity).
TopoDS_Shape moved(const TopoDS_Shape& s, const gp_Trsf& t);
// Every body a setup machines: its model bodies, and the bodies under its
// model occurrences.
std::vector<Ptr<fusion::BRepBody>> bodies_of(const SetupState& setup);

}  // namespace host::cam::detail
