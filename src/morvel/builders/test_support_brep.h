// A body of a saved design file read back for a test: its B-rep text (as
// the file holds it, deflated or plain, its own or shared) through the
// host's reader, and the shape's tight box, both in its component's frame
// (the frame its feature records are in).
#pragma once

#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <TopoDS_Shape.hxx>

#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "host/fusion/exchange.h"
#include "host/fusion/internal.h"

namespace morvel::test {

struct BrepOfBody {
    TopoDS_Shape shape;
    std::array<double, 3> lo{}, hi{};
};

// `body` is one entry of a component's "bodies" in the design file
// `design`. A body may name its text in the file's "shapes" list, a part
// copy with the moves that place it; it is then made as the reader makes it.
inline BrepOfBody read_brep(const nlohmann::json& body, const nlohmann::json& design) {
    namespace detail = host::fusion::detail;
    BrepOfBody out;
    const nlohmann::json& holder =
        body.contains("shape") ? design.at("shapes").at(body.at("shape").get<std::size_t>()) : body;
    const detail::ShapeText text = holder.contains("brep")
                                       ? detail::ShapeText{holder.at("brep").get<std::string>(), false}
                                       : detail::ShapeText{holder.at("brepDeflated").get<std::string>(), true};
    detail::Placement placement;
    if (body.contains("placement")) {
        placement.emplace();
        for (const auto& m : body.at("placement")) {
            detail::MoveCells cells{};
            for (std::size_t k = 0; k < cells.size(); ++k) cells[k] = m.at(k).get<double>();
            placement->push_back(cells);
        }
    }
    out.shape = detail::shape_from_text(text, placement, body.value("name", std::string()));
    Bnd_Box bb;
    BRepBndLib::AddOptimal(out.shape, bb, false, false);
    bb.Get(out.lo[0], out.lo[1], out.lo[2], out.hi[0], out.hi[1], out.hi[2]);
    return out;
}

}  // namespace morvel::test
