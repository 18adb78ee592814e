/*
 * Decides whether a point lies inside or outside a solid by sending a ray straight up and counting
 * the horizontal faces it passes through. An odd count means inside, an even one outside. Where
 * the ray comes too near a boundary or may meet a face of another shape, the count is given up and
 * the general solid classifier decides. Classifiers are built on first use and kept, so queries
 * change the probe. LaidProbes keeps one probe for each placement of a shape.
 */
#include "host/cam/vertical_probe.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <ElSLib.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Pnt2d.hxx>

#include <cmath>

namespace host::cam::detail {

VerticalProbe::VerticalProbe(const TopoDS_Shape& solid) : solid_(solid) {
    for (TopExp_Explorer ex(solid, TopAbs_FACE); ex.More(); ex.Next()) {
        Face f;
        f.face = TopoDS::Face(ex.Current());
        Bnd_Box box;
        BRepBndLib::Add(f.face, box, false);
        if (box.IsVoid()) continue;
        box.Get(f.x0, f.y0, f.z0, f.x1, f.y1, f.z1);
        const BRepAdaptor_Surface s(f.face, false);
        if (s.GetType() == GeomAbs_Plane) {
            const gp_Pln pl = s.Plane();
            const gp_Dir n = pl.Axis().Direction();
            if (std::abs(std::abs(n.Z()) - 1) < 1e-12) {
                f.kind = Kind::Horizontal;
                f.plane = pl;
                f.z = pl.Location().Z();
            } else if (std::abs(n.Z()) < 1e-12) {
                f.kind = Kind::VerticalPlane;
                // Scaling the normal to length one in XY makes a*x + b*y + c a signed distance.
                // The plane x = 5 with normal (1, 0, 0) gives c = -5, so x = 7 yields 2.
                const double len = std::hypot(n.X(), n.Y());
                f.a = n.X() / len, f.b = n.Y() / len;
                f.c = -(f.a * pl.Location().X() + f.b * pl.Location().Y());
            }
        } else if (s.GetType() == GeomAbs_Cylinder) {
            const gp_Ax1 axis = s.Cylinder().Axis();
            if (std::abs(std::abs(axis.Direction().Z()) - 1) < 1e-12) {
                f.kind = Kind::VerticalCylinder;
                f.cx = axis.Location().X(), f.cy = axis.Location().Y(), f.r = s.Cylinder().Radius();
            }
        }
        faces_.push_back(std::move(f));
    }
}

VerticalProbe::~VerticalProbe() = default;

VerticalProbe& LaidProbes::of(const TopoDS_Shape& laid) {
    const gp_Trsf t = laid.Location().Transformation();
    for (auto& l : laid_) {
        // Partners share the same underlying geometry but may differ in placement and orientation,
        // so both are compared too. The matrices must match exactly, because a probe stores its
        // faces in placed coordinates.
        if (!l.shape.IsPartner(laid) || l.shape.Orientation() != laid.Orientation()) continue;
        const gp_Trsf u = l.shape.Location().Transformation();
        bool same = true;
        for (int r = 1; r <= 3 && same; ++r)
            for (int c = 1; c <= 4 && same; ++c) same = t.Value(r, c) == u.Value(r, c);
        if (same) return *l.probe;
    }
    // The probe sits behind a pointer, so references handed out earlier survive growth of the
    // list.
    laid_.push_back({laid, std::make_unique<VerticalProbe>(laid)});
    return *laid_.back().probe;
}

std::optional<int> VerticalProbe::crossings(double x, double y, double z, double tol) {
    int n = 0;
    for (auto& f : faces_) {
        // Drops faces wholly below the start point or beside the ray. For a box from z = 0 to 10,
        // a point at z = 5 counts only the top (1, inside), one at z = -1 counts both (2,
        // outside).
        if (f.z1 < z - tol || x < f.x0 - tol || x > f.x1 + tol || y < f.y0 - tol || y > f.y1 + tol) continue;
        switch (f.kind) {
            case Kind::Horizontal: {
                if (std::abs(f.z - z) <= tol) return std::nullopt;
                if (f.z < z) break;
                if (!f.inside) f.inside = std::make_unique<BRepTopAdaptor_FClass2d>(f.face, tol);
                double u = 0, v = 0;
                ElSLib::Parameters(f.plane, gp_Pnt(x, y, f.z), u, v);
                const TopAbs_State st = f.inside->Perform(gp_Pnt2d(u, v));
                if (st == TopAbs_IN) ++n;
                else if (st != TopAbs_OUT) return std::nullopt;
                break;
            }
            case Kind::VerticalPlane:
                // The ray runs parallel to this plane and never crosses it; only a start within
                // tol of it leaves the answer open. The cylinder case works the same way with the
                // distance from its axis.
                if (std::abs(f.a * x + f.b * y + f.c) <= tol) return std::nullopt;
                break;
            case Kind::VerticalCylinder:
                if (std::abs(std::hypot(x - f.cx, y - f.cy) - f.r) <= tol) return std::nullopt;
                break;
            case Kind::Other: return std::nullopt;
        }
    }
    return n;
}

TopAbs_State VerticalProbe::classified(double x, double y, double z, double tol) {
    if (!full_) {
        full_ = std::make_unique<BRepClass3d_SolidClassifier>();
        full_->Load(solid_);
    }
    full_->Perform(gp_Pnt(x, y, z), tol);
    return full_->State();
}

// Not the opposite of inside(): for a point on the boundary the classifier reports neither state,
// and both methods return false.
bool VerticalProbe::outside(double x, double y, double z, double tol) {
    if (const auto n = crossings(x, y, z, tol)) return *n % 2 == 0;
    return classified(x, y, z, tol) == TopAbs_OUT;
}

// A ray that touches nothing but the insides of horizontal faces starts
// off the boundary.
bool VerticalProbe::inside(double x, double y, double z, double tol) {
    if (const auto n = crossings(x, y, z, tol)) return *n % 2 == 1;
    return classified(x, y, z, tol) == TopAbs_IN;
}

}  // namespace host::cam::detail
