// A body of a saved design file read back for a test: its B-rep text (as
// the file holds it, deflated or plain) through OpenCASCADE, and the shape's
// tight box, both in its component's frame (the frame its feature records
// are in).
#pragma once

#include <BRepBndLib.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <TopoDS_Shape.hxx>

#include <array>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "host/fusion/exchange.h"

namespace morvel::test {

struct BrepOfBody {
    TopoDS_Shape shape;
    std::array<double, 3> lo{}, hi{};
};

// `body` is one entry of a component's "bodies" in the design file.
inline BrepOfBody read_brep(const nlohmann::json& body) {
    BrepOfBody out;
    std::istringstream brep(body.contains("brep") ? body.at("brep").get<std::string>()
                                                  : host::fusion::detail::inflated_brep_text(
                                                        body.at("brepDeflated").get<std::string>(),
                                                        host::fusion::MAX_DESIGN_SHAPE_TEXT_BYTES)
                                                        .value());
    BRep_Builder builder;
    BRepTools::Read(out.shape, brep, builder);
    Bnd_Box bb;
    BRepBndLib::AddOptimal(out.shape, bb, false, false);
    bb.Get(out.lo[0], out.lo[1], out.lo[2], out.hi[0], out.hi[1], out.hi[2]);
    return out;
}

}  // namespace morvel::test
