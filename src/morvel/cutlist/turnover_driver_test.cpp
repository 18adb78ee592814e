// CTest label: flip
// The driver's flip run: both summaries, and its STEP file read back by
// OpenCASCADE with every solid valid.
#include <gtest/gtest.h>

#include <BRepCheck_Analyzer.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <filesystem>
#include <string>

#include "testing/testing.h"

namespace {

TEST(FlipDriver, FlipsByDialogAndMenuAndWritesValidStep) {
    const std::string exe = morvel::test::build_program("morvel-host").string();
    ASSERT_TRUE(std::filesystem::exists(exe)) << "build the morvel-host target first";
    morvel::test::TempDir dir("flip_driver");
    auto run = morvel::test::run_program({exe, "flip", dir.path().string()});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("dialog: Flipped 1 part(s)."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("log: Morvel Flip (context menu): 2 flipped, 0 failed"), std::string::npos)
        << run.output;

    STEPControl_Reader r;
    ASSERT_EQ(r.ReadFile((dir / "flip.step").string().c_str()), IFSelect_RetDone);
    ASSERT_GT(r.TransferRoots(), 0);
    int solids = 0;
    for (TopExp_Explorer ex(r.OneShape(), TopAbs_SOLID); ex.More(); ex.Next()) {
        ++solids;
        EXPECT_TRUE(BRepCheck_Analyzer(ex.Current()).IsValid()) << "solid " << solids;
    }
    EXPECT_GE(solids, 4);  // the cabinet's panels, the board and the three laid-out parts
}

}  // namespace
