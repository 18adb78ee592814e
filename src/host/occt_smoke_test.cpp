// CTest label: host_model
// Proves the OpenCASCADE toolchain: a box with a hole cut through it.
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <GProp_GProps.hxx>
#include <gp_Ax2.hxx>

#include <cmath>

TEST(OcctSmoke, BoxWithHoleHasExactVolume) {
    TopoDS_Shape box = BRepPrimAPI_MakeBox(10.0, 10.0, 2.0).Shape();
    gp_Ax2 axis(gp_Pnt(5.0, 5.0, -1.0), gp_Dir(0, 0, 1));
    TopoDS_Shape hole = BRepPrimAPI_MakeCylinder(axis, 1.0, 4.0).Shape();
    BRepAlgoAPI_Cut cut(box, hole);
    ASSERT_TRUE(cut.IsDone());
    GProp_GProps props;
    BRepGProp::VolumeProperties(cut.Shape(), props);
    EXPECT_NEAR(props.Mass(), 200.0 - M_PI * 2.0, 1e-6);
}
