/*
 * Describes each body of a setup as JSON in the setup's work coordinates: upward-facing flat
 * faces, the outline of its underside and its vertical round holes. laid_bodies_json() moves a
 * body's shape into the work frame first, so everything below it can treat Z as the tool axis and
 * read X and Y directly. body_json() then sorts the faces by surface type and direction, takes
 * their edges through loop_points(), and tests the collected cylinders against the solid at the
 * end. Lengths are in cm and angles in radians.
 */
#include "host/cam/laid_bodies.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GCPnts_QuasiUniformDeflection.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Circ.hxx>

#include <cmath>

#include "host/cam/frames.h"
#include "host/fusion/internal.h"

namespace host::test {

namespace {

using ordered_json = util::OrderedJson;

constexpr double kDeflection = 2e-5;  // cm, for curves other than circles

// A loop as its vertices in order, each [x, y] where a straight edge leaves
// it, or [x, y, cx, cy, sweep] where the edge turns about (cx, cy) by
// `sweep` radians (counter-clockwise positive) to the next vertex. Other
// curves are followed to kDeflection as straight edges.
ordered_json loop_points(const TopoDS_Wire& wire, const TopoDS_Face& face) {
    ordered_json pts = ordered_json::array();
    for (BRepTools_WireExplorer ex(wire, face); ex.More(); ex.Next()) {
        BRepAdaptor_Curve c(ex.Current());
        double t0 = c.FirstParameter(), t1 = c.LastParameter();
        // After the swap t0 is where the wire enters the edge, so t1 - t0 is negative on a
        // reversed edge; the arc's sweep below takes its sign from that.
        if (ex.Current().Orientation() == TopAbs_REVERSED) std::swap(t0, t1);
        const gp_Pnt a = c.Value(t0);
        if (c.GetType() == GeomAbs_Line) {
            pts.push_back({a.X(), a.Y()});
            continue;
        }
        if (c.GetType() == GeomAbs_Circle) {
            const gp_Circ circ = c.Circle();
            const double z = circ.Axis().Direction().Z();
            if (std::abs(std::abs(z) - 1) < 1e-9) {
                // An arc's parameter runs counter-clockwise about its own axis, so an axis
                // pointing down flips the sign seen from above. With t0 = pi/2 and t1 = 0 the
                // sweep is -pi/2 about +Z and +pi/2 about -Z. A full circle is a single entry with
                // a sweep of 2 pi either way.
                pts.push_back({a.X(), a.Y(), circ.Location().X(), circ.Location().Y(), (t1 - t0) * (z > 0 ? 1 : -1)});
                continue;
            }
        }
        // The range is given in ascending order, so the points of a reversed edge come out
        // backwards and are turned round below.
        GCPnts_QuasiUniformDeflection d(c, kDeflection, std::min(t0, t1), std::max(t0, t1));
        if (!d.IsDone()) throw Standard_Failure("a curve cannot be followed");
        std::vector<gp_Pnt> p;
        for (int i = 1; i <= d.NbPoints(); ++i) p.push_back(d.Value(i));
        if (t0 > t1) std::reverse(p.begin(), p.end());
        // The last point is left out because the next edge adds it as its own start.
        for (std::size_t i = 0; i + 1 < p.size(); ++i) pts.push_back({p[i].X(), p[i].Y()});
    }
    return pts;
}

// Outer and inner loops come in the explorer's order, with nothing to mark which is which.
ordered_json loops_of(const TopoDS_Face& face) {
    ordered_json loops = ordered_json::array();
    for (TopExp_Explorer w(face, TopAbs_WIRE); w.More(); w.Next()) loops.push_back(loop_points(TopoDS::Wire(w.Current()), face));
    return loops;
}

// The area a loop of loop_points() encloses: its polygon, with each arc's
// share (Green's theorem over the arc).
double area_of(const ordered_json& loop) {
    double a = 0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const auto& p = loop[i];
        // The last point wraps to the first, which closes the loop; a lone full circle is its own
        // successor.
        const auto& q = loop[(i + 1) % loop.size()];
        const double px = p[0].get<double>(), py = p[1].get<double>();
        const double qx = q[0].get<double>(), qy = q[1].get<double>();
        if (p.size() < 5) {
            a += px * qy - qx * py;
            continue;
        }
        const double cx = p[2].get<double>(), cy = p[3].get<double>(), sweep = p[4].get<double>();
        const double r = std::hypot(px - cx, py - cy), t0 = std::atan2(py - cy, px - cx), t1 = t0 + sweep;
        // The integral of x dy - y dx along the arc, twice its share of the area like the polygon
        // terms. A full circle of radius 1 gives 2 pi, halved to pi on return.
        a += r * r * sweep + r * cx * (std::sin(t1) - std::sin(t0)) - r * cy * (std::cos(t1) - std::cos(t0));
    }
    // The absolute value makes the result independent of the loop's direction.
    return std::abs(a) / 2;
}

ordered_json body_json(const std::string& name, const TopoDS_Shape& shape) {
    Bnd_Box box;
    BRepBndLib::AddOptimal(shape, box, false, false);
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    ordered_json up = ordered_json::array(), outline = ordered_json::array();
    // Below any real area, so the first bottom face is always taken.
    double outline_area = -1;
    struct Hole {
        double x, y, d, top, bottom;
    };
    std::vector<Hole> holes;
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
        const TopoDS_Face& face = TopoDS::Face(ex.Current());
        BRepAdaptor_Surface s(face, true);
        if (s.GetType() == GeomAbs_Plane) {
            double nz = s.Plane().Axis().Direction().Z();
            if (face.Orientation() == TopAbs_REVERSED) nz = -nz;
            if (std::abs(std::abs(nz) - 1) > 1e-9) continue;
            // One point's Z serves for the whole face only because the check above left horizontal
            // planes.
            const double z = s.Plane().Location().Z();
            if (nz > 0) {
                up.push_back({{"z", z}, {"loops", loops_of(face)}});
            } else if (std::abs(z - z0) < 1e-6) {
                // Of several faces at the lowest level, such as separate feet, the one with the
                // largest outer loop becomes the outline; its inner loops are ignored.
                auto outer = loop_points(BRepTools::OuterWire(face), face);
                const double a = area_of(outer);
                if (a > outline_area) outline_area = a, outline = std::move(outer);
            }
        } else if (s.GetType() == GeomAbs_Cylinder) {
            const gp_Ax1 axis = s.Cylinder().Axis();
            if (std::abs(std::abs(axis.Direction().Z()) - 1) > 1e-9) continue;
            Bnd_Box fb;
            // The face's own box gives the cylinder's height range, even where its ends are not
            // flat.
            BRepBndLib::AddOptimal(face, fb, false, false);
            double a0, b0, c0, a1, b1, c1;
            fb.Get(a0, b0, c0, a1, b1, c1);
            const double x = axis.Location().X(), y = axis.Location().Y(), d = 2 * s.Cylinder().Radius();
            bool merged = false;
            // A wall split into several faces counts once: pieces on the same axis with the same
            // diameter spanning 0 to -1 and -1 to -2 become one entry from 0 to -2.
            for (auto& h : holes)
                if (std::hypot(h.x - x, h.y - y) < 1e-6 && std::abs(h.d - d) < 1e-6)
                    h.top = std::max(h.top, c1), h.bottom = std::min(h.bottom, c0), merged = true;
            if (!merged) holes.push_back({x, y, d, c1, c0});
        }
    }
    ordered_json hj = ordered_json::array();
    BRepClass3d_SolidClassifier classifier;
    if (!holes.empty()) classifier.Load(shape);
    const auto outside = [&](double x, double y, double z) {
        classifier.Perform(gp_Pnt(x, y, z), 1e-7);
        return classifier.State() == TopAbs_OUT;
    };
    for (const auto& h : holes) {
        // The middle of the axis lies in material for a pin and in empty space for a hole.
        if (!outside(h.x, h.y, (h.top + h.bottom) / 2)) continue;  // a pin
        if (!outside(h.x, h.y, h.top + 1e-3)) continue;            // opens downward
        hj.push_back({{"x", h.x}, {"y", h.y}, {"diameter", h.d}, {"top", h.top}, {"bottom", h.bottom}});
    }
    // The outline stays empty when no flat face lies at the body's lowest Z.
    return {{"name", name}, {"top", z1}, {"bottom", z0}, {"up", up}, {"outline", outline}, {"holes", hj}};
}

}  // namespace

ordered_json laid_bodies_json(const cam::detail::SetupState& setup, const cam::detail::Frame& f) {
    ordered_json bodies = ordered_json::array();
    if (!f.ok) return bodies;
    const gp_Trsf to_wcs = cam::detail::world_to_wcs(f);
    for (const auto& b : cam::detail::bodies_of(setup)) {
        if (!b->isValid()) continue;
        // The right-hand transform applies first: body to world, then world to work coordinates.
        const TopoDS_Shape shape = cam::detail::moved(fusion::detail::shape_of(*b), to_wcs * cam::detail::body_to_world(*b));
        bodies.push_back(body_json(b->test_name(), shape));
    }
    return bodies;
}

}  // namespace host::test
