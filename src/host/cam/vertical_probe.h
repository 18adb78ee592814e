// Where points lie against one solid, for many points of a body at the
// price of one look at its faces: the ray straight up from the point,
// counted through the horizontal faces whose inside it crosses (each face's
// 2D classifier made once, on first use). Where the ray touches anything
// else (a face's edge, a horizontal face at the point's own height, a
// vertical face along it, a sloped or curved face above) the point goes to
// a full solid classifier instead, loaded once. Same answers as that
// classifier; work coordinates of the shape as given.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <Bnd_Box.hxx>
#include <TopAbs_State.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pln.hxx>

class BRepClass3d_SolidClassifier;
class BRepTopAdaptor_FClass2d;

namespace host::cam::detail {

class VerticalProbe {
public:
    explicit VerticalProbe(const TopoDS_Shape& solid);
    ~VerticalProbe();
    VerticalProbe(const VerticalProbe&) = delete;
    VerticalProbe& operator=(const VerticalProbe&) = delete;

    // Whether (x, y, z) lies outside the solid (OUT at the tolerance `tol`).
    bool outside(double x, double y, double z, double tol = 1e-7);
    // Whether it lies inside (IN at that tolerance: neither out nor on it).
    bool inside(double x, double y, double z, double tol = 1e-7);

private:
    enum class Kind { Horizontal, VerticalPlane, VerticalCylinder, Other };
    struct Face {
        TopoDS_Face face;
        Kind kind = Kind::Other;
        double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;  // its box
        gp_Pln plane;                                           // a horizontal face's
        double z = 0;                                           // and its height
        double a = 0, b = 0, c = 0;                             // a vertical plane: a x + b y + c = 0 (a² + b² = 1)
        double cx = 0, cy = 0, r = 0;                           // a vertical cylinder's axis and radius
        std::unique_ptr<BRepTopAdaptor_FClass2d> inside;        // made on first use
    };
    // Crossings of the ray up from (x, y, z) through horizontal faces;
    // none when it touches anything else.
    std::optional<int> crossings(double x, double y, double z, double tol);
    // The full classifier's answer.
    TopAbs_State classified(double x, double y, double z, double tol);

    TopoDS_Shape solid_;
    std::vector<Face> faces_;
    std::unique_ptr<BRepClass3d_SolidClassifier> full_;
};

// One probe per body laid in a setup's work coordinates, made on first
// asking and kept for the next: the operations of a setup look at the same
// bodies. A shape is the one asked before when it is the same body's shape
// placed the same way (its orientation and every cell of its placement).
class LaidProbes {
public:
    VerticalProbe& of(const TopoDS_Shape& laid);

private:
    struct Laid {
        TopoDS_Shape shape;  // held: its body cannot go and another take its place
        std::unique_ptr<VerticalProbe> probe;
    };
    std::vector<Laid> laid_;
};

}  // namespace host::cam::detail
