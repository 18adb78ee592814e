// CTest label: host_model
// Display meshes: a drilled panel's faces meshed whole, within the deflection
// and the angle, facing out, and meeting their neighbours along shared edges
// without a crack; the hole walls as strips of their edges' nodes alone (the
// floors and the panel's edge faces as fans, the faces around the holes and a
// slanted hole's wall by the general algorithm: all held to the same checks).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepGProp.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>

#include "host/fusion/display_mesh.h"

namespace {

using host::fusion::kDisplayAngle;
using host::fusion::kDisplayDeflection;

TopoDS_Shape cut(const TopoDS_Shape& a, const TopoDS_Shape& b) {
    BRepAlgoAPI_Cut c(a, b);
    EXPECT_TRUE(c.IsDone());
    return c.Shape();
}

TopoDS_Shape drill(const TopoDS_Shape& s, double x, double y, double z, double r, double depth) {
    return cut(s, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x, y, z - depth), gp_Dir(0, 0, 1)), r, depth + 1).Shape());
}

// A side panel 1.8 cm thick: a row of through holes, a row of blind shelf-pin
// holes, a 35 mm hinge cup and a slanted hole whose wall meets the top face
// in an ellipse (no band: it falls to the general algorithm).
TopoDS_Shape drilled_panel() {
    TopoDS_Shape s = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 40, 20, 1.8).Shape();
    for (int i = 0; i < 6; ++i) s = drill(s, 3 + 3.2 * i, 4, 1.8, 0.25, 2.8);  // through
    for (int i = 0; i < 6; ++i) s = drill(s, 3 + 3.2 * i, 16, 1.8, 0.25, 1.2);  // blind
    s = drill(s, 30, 10, 1.8, 1.75, 1.3);                                      // hinge cup
    const gp_Ax2 slant(gp_Pnt(30, 3, -1), gp_Dir(0.3, 0, 1));
    s = cut(s, BRepPrimAPI_MakeCylinder(slant, 0.4, 4).Shape());
    return s;
}

struct FaceMesh {
    TopoDS_Face face;
    Handle(Poly_Triangulation) tri;
    gp_Trsf where;
    gp_Pnt node(int i) const { return tri->Node(i).Transformed(where); }
};

FaceMesh mesh_of(const TopoDS_Face& f) {
    TopLoc_Location loc;
    FaceMesh m{f, BRep_Tool::Triangulation(f, loc), loc.Transformation()};
    return m;
}

std::array<double, 3> xyz(const gp_Pnt& p) { return {p.X(), p.Y(), p.Z()}; }

// Meshes `shape` for display and checks every face's mesh, and that faces
// sharing an edge meet on the same points; `upright`, `other`: how many of its
// cylinder faces stand upright and how many do not.
void check_display_mesh(const TopoDS_Shape& shape, int upright, int other) {
    host::fusion::mesh_for_display(shape);
    int bands = 0, other_cylinders = 0;
    std::map<std::pair<std::array<double, 3>, std::array<double, 3>>, int> open_sides;
    for (TopExp_Explorer fx(shape, TopAbs_FACE); fx.More(); fx.Next()) {
        const FaceMesh m = mesh_of(TopoDS::Face(fx.Current()));
        ASSERT_FALSE(m.tri.IsNull()) << "a face without a mesh";
        ASSERT_GT(m.tri->NbTriangles(), 0);
        const bool cylinder = BRepAdaptor_Surface(m.face).GetType() == GeomAbs_Cylinder;
        // The mesh's open sides, kept to be matched with its neighbours'.
        std::map<std::pair<int, int>, int> uses;
        for (int t = 1; t <= m.tri->NbTriangles(); ++t) {
            int n[3];
            m.tri->Triangle(t).Get(n[0], n[1], n[2]);
            for (int k = 0; k < 3; ++k) ++uses[std::minmax(n[k], n[(k + 1) % 3])];
        }
        std::set<int> on_edges;
        for (const auto& [link, count] : uses) {
            EXPECT_LE(count, 2) << "a link of three triangles";
            if (count != 1) continue;
            on_edges.insert({link.first, link.second});
            ++open_sides[std::minmax(xyz(m.node(link.first)), xyz(m.node(link.second)))];
        }
        // A drilled hole's wall (upright): a strip of its edges' nodes alone.
        const bool band = cylinder && BRepAdaptor_Surface(m.face).Cylinder().Axis().Direction().IsParallel(gp::DZ(), 1e-9);
        if (band) {
            ++bands;
            EXPECT_EQ(static_cast<int>(on_edges.size()), m.tri->NbNodes()) << "a node inside a hole wall";
        } else if (cylinder) {
            ++other_cylinders;
        }
        // Area, chord error and facing, triangle by triangle.
        GProp_GProps g;
        BRepGProp::SurfaceProperties(m.face, g);
        Handle(Geom_Surface) surface = BRep_Tool::Surface(m.face);
        BRepGProp_Face outward(m.face);
        double area = 0;
        for (int t = 1; t <= m.tri->NbTriangles(); ++t) {
            int n[3];
            m.tri->Triangle(t).Get(n[0], n[1], n[2]);
            const gp_Pnt a = m.node(n[0]), b = m.node(n[1]), c = m.node(n[2]);
            gp_Vec normal = gp_Vec(a, b).Crossed(gp_Vec(a, c));
            area += normal.Magnitude() / 2;
            if (m.face.Orientation() == TopAbs_REVERSED) normal.Reverse();
            const gp_Pnt mid((a.XYZ() + b.XYZ() + c.XYZ()) / 3);
            for (const gp_Pnt& p : {mid, gp_Pnt((a.XYZ() + b.XYZ()) / 2), gp_Pnt((b.XYZ() + c.XYZ()) / 2),
                                    gp_Pnt((c.XYZ() + a.XYZ()) / 2)}) {
                GeomAPI_ProjectPointOnSurf on(p, surface);
                ASSERT_GT(on.NbPoints(), 0);
                EXPECT_LE(on.LowerDistance(), kDisplayDeflection + 1e-9) << "a triangle too far from its face";
            }
            double u, v;
            GeomAPI_ProjectPointOnSurf(mid, surface).LowerDistanceParameters(u, v);
            gp_Pnt p;
            gp_Vec out;
            outward.Normal(u, v, p, out);
            EXPECT_GT(normal.Dot(out), 0) << "a triangle facing in";
            if (band) {
                // The turn across a triangle of a hole wall: within the angle.
                double turn = 0;
                for (const gp_Pnt& q : {a, b, c}) {
                    GeomAPI_ProjectPointOnSurf(q, surface).LowerDistanceParameters(u, v);
                    gp_Vec nq;
                    outward.Normal(u, v, p, nq);
                    turn = std::max(turn, nq.Angle(out));
                }
                EXPECT_LE(turn, kDisplayAngle + 1e-9);
            }
        }
        // The polygons lie inside the circles: a wall or a face a little
        // smaller or larger than the exact one, by far less than its area.
        EXPECT_NEAR(area, g.Mass(), 0.02 * g.Mass());
    }
    EXPECT_EQ(bands, upright);
    EXPECT_EQ(other_cylinders, other);

    // Faces sharing an edge meet on the same points: each open side of a
    // face's mesh is an open side of its neighbour's (or of its own, across a
    // seam), and of no other.
    for (const auto& [side, count] : open_sides) EXPECT_EQ(count, 2) << "a crack along an edge";
}

// A drilled panel (its holes' walls face in) and a hanging rail (a whole
// cylinder: its wall faces out), each with its count of upright cylinder
// walls and of other cylinder faces.
TEST(DisplayMesh, FacesAreMeshedWholeWithinTheDeflectionAndWithoutCracks) {
    struct Case {
        const char* name;
        TopoDS_Shape shape;
        int upright, other;
    };
    const Case cases[] = {{"drilled panel", drilled_panel(), 6 + 6 + 1, 1},
                          {"hanging rail", BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 1.25, 40).Shape(), 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check_display_mesh(c.shape, c.upright, c.other);
    }
}

}  // namespace
