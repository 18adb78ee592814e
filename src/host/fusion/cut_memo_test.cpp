// CTest label: host_model
// The memo of cuts: a cut of the same inputs is copied from the first, on
// topology of its own, until the cuts kept are let go.
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <TopTools_ListOfShape.hxx>
#include <gp_Ax2.hxx>

#include "host/fusion/cut_memo.h"
#include "host/fusion/design.h"

namespace {

TEST(CutMemo, ARepeatedCutIsCopiedUntilTheCutsAreLetGo) {
    // Sizes no other test cuts, as the memo is the process's.
    const TopoDS_Shape panel = BRepPrimAPI_MakeBox(7.3, 5.1, 1.9).Shape();
    const TopoDS_Shape pin = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(2.3, 2.1, 0.7), gp_Dir(0, 0, 1)), 0.25, 1.5).Shape();
    int made = 0;
    const auto cut = [&] {
        ++made;
        TopTools_ListOfShape args, tools;
        args.Append(panel);
        tools.Append(pin);
        BRepAlgoAPI_Cut c;
        c.SetArguments(args);
        c.SetTools(tools);
        c.Build();
        return c.Shape();
    };
    const auto first = host::fusion::detail::memo_cut(panel, {pin}, cut);
    const auto again = host::fusion::detail::memo_cut(panel, {pin}, cut);
    EXPECT_EQ(made, 1) << "the repeated cut was made again";
    EXPECT_FALSE(again.result.IsSame(first.result)) << "the copy shares the first cut's topology";
    EXPECT_EQ(again.volumes, first.volumes);
    ASSERT_EQ(first.volumes.size(), 1u);
    EXPECT_NEAR(first.volumes[0], 7.3 * 5.1 * 1.9 - M_PI * 0.25 * 0.25 * 1.2, 1e-9);
    host::test::forget_cuts();
    const auto after = host::fusion::detail::memo_cut(panel, {pin}, cut);
    EXPECT_EQ(made, 2) << "a cut let go was copied still";
    EXPECT_EQ(after.volumes, first.volumes);
    host::fusion::detail::memo_cut(panel, {pin}, cut);
    EXPECT_EQ(made, 2) << "the cut made anew is not kept again";
}

}  // namespace
