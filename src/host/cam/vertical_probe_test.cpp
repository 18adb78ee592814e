// CTest label: host_cam
// The vertical probe answers as the full solid classifier does (out, and
// in rather than on), on a board
// with blind, through and from-below holes, a pin standing on it and a
// sloped cut across one corner: at the holes' axes (where drilling asks),
// on its faces and edges, and over a grid through its heights.
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <gp_Ax2.hxx>
#include <gp_Trsf.hxx>
#include <BRepBuilderAPI_Transform.hxx>

#include <gtest/gtest.h>

#include <vector>

#include "host/cam/vertical_probe.h"

namespace {

TopoDS_Shape cylinder(double x, double y, double z0, double z1, double r) {
    return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x, y, z0), gp_Dir(0, 0, 1)), r, z1 - z0).Shape();
}

TEST(VerticalProbe, AnswersAsTheSolidClassifier) {
    TopoDS_Shape board = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(60, 40, 1.8)).Shape();
    struct Bore {
        double x, y, z0, z1, r;
    };
    const std::vector<Bore> bores = {{5, 5, 1.2, 2, 0.25},     // blind from the top
                                     {20, 20, -1, 3, 0.4},     // through
                                     {40, 20, -1, 0.9, 0.25},  // from below
                                     {10, 30, 0.5, 2, 1.75},   // a cup
                                     {10, 30, -1, 2, 0.25}};   // through the cup's floor
    for (const auto& b : bores) board = BRepAlgoAPI_Cut(board, cylinder(b.x, b.y, b.z0, b.z1, b.r)).Shape();
    board = BRepAlgoAPI_Fuse(board, cylinder(30, 10, 1.8, 2.6, 0.5)).Shape();  // a pin
    gp_Trsf tilt;
    tilt.SetRotation(gp_Ax1(gp_Pnt(55, 0, 1.8), gp_Dir(0, 1, 0)), 0.3);
    board = BRepAlgoAPI_Cut(board, BRepBuilderAPI_Transform(BRepPrimAPI_MakeBox(gp_Pnt(55, -1, 0), gp_Pnt(70, 41, 5)).Shape(), tilt)
                                       .Shape())
                .Shape();

    std::vector<gp_Pnt> points;
    for (const auto& b : bores)
        for (double z : {(b.z0 + b.z1) / 2, b.z0 + 1e-3, std::min(b.z1, 1.8) + 1e-3, 1.8, 1.2, 0.0})
            points.emplace_back(b.x, b.y, z);
    for (double z : {1.8, 2.2, 2.6 + 1e-3}) points.emplace_back(30, 10, z);  // the pin
    for (double x : {0.0, 5.0, 5.25, 9.5, 20.0, 30.5, 41.0, 56.0, 60.0})
        for (double y : {0.0, 5.0, 10.0, 20.0, 30.0, 40.0})
            for (double z : {-0.5, 0.0, 0.9, 1.2, 1.5, 1.8, 2.0, 2.6})
                points.emplace_back(x, y, z);

    host::cam::detail::VerticalProbe probe(board);
    BRepClass3d_SolidClassifier full(board);
    int outside = 0, on = 0;
    for (const auto& p : points) {
        full.Perform(p, 1e-7);
        const bool out = full.State() == TopAbs_OUT;
        EXPECT_EQ(probe.outside(p.X(), p.Y(), p.Z()), out) << p.X() << ", " << p.Y() << ", " << p.Z();
        EXPECT_EQ(probe.inside(p.X(), p.Y(), p.Z()), full.State() == TopAbs_IN) << p.X() << ", " << p.Y() << ", " << p.Z();
        outside += out;
        on += full.State() == TopAbs_ON;
    }
    // Every answer comes up.
    EXPECT_GT(outside, 50);
    EXPECT_LT(outside, static_cast<int>(points.size()) - 50);
    EXPECT_GT(on, 20);
}

}  // namespace

// The operations of a setup share one probe per body: a body laid the same
// way again is answered by the probe it had, one laid elsewhere or another
// body of the same size by its own.
TEST(VerticalProbe, LaidBodiesShareAProbeOnlyWhereTheyLieAlike) {
    const TopoDS_Shape board = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(60, 40, 1.8)).Shape();
    const TopoDS_Shape twin = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(60, 40, 1.8)).Shape();
    auto laid = [](const TopoDS_Shape& s, double dx) {
        gp_Trsf t;
        t.SetTranslation(gp_Vec(dx, 0, 0));
        return s.Moved(TopLoc_Location(t));
    };
    host::cam::detail::LaidProbes probes;
    auto& here = probes.of(laid(board, 100));
    EXPECT_EQ(&probes.of(laid(board, 100)), &here);  // placed again, the same cells
    auto& there = probes.of(laid(board, 200));
    auto& other = probes.of(laid(twin, 100));
    EXPECT_NE(&there, &here);
    EXPECT_NE(&other, &here);
    EXPECT_TRUE(here.inside(130, 20, 0.9));
    EXPECT_TRUE(there.outside(130, 20, 0.9));
    EXPECT_TRUE(there.inside(230, 20, 0.9));
    EXPECT_TRUE(other.inside(130, 20, 0.9));
}
