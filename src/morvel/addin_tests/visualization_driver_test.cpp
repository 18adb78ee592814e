// CTest label: visualization
// The driver's nested layout read back by OpenCASCADE's own STEP reader: one
// body per nested part, each lying flat on a board of its thickness, inside
// the board's outline, with no two parts of a board overlapping; and the
// glTF validator's verdict on the binary glTF.
#include <gtest/gtest.h>

#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopoDS_Shape.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "morvel/builders/test_support_step.h"
#include "testing/testing.h"

namespace {

using morvel::builders::testing::read_step;
using morvel::builders::testing::StepBody;

// Runs the host program's nest-layout command into a temporary folder and checks the two files it
// leaves there. The part and sheet counts printed by the program are the reference for the bodies
// read from the STEP file, which are sorted into boards and parts by name alone. Each part is then
// matched to a board, and the parts sharing a board are compared pairwise.
bool is_part(const std::string& name) {
    return name.find("_Nested") != std::string::npos || name.find("_Placeholder") != std::string::npos;
}

TEST(NestLayoutDriver, StepHoldsEveryPartFlatInsideItsBoard) {
    const std::string exe = morvel::test::build_program("morvel-host").string();
    ASSERT_TRUE(std::filesystem::exists(exe)) << "build the morvel-host target first";
    morvel::test::TempDir dir("nest_layout_driver");
    auto run = morvel::test::run_program({exe, "nest-layout", dir.path().string()});
    ASSERT_EQ(run.status, 0) << run.output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.output, m, std::regex("(\\d+) parts nested on (\\d+) sheet"))) << run.output;
    const int parts = std::stoi(m[1]);
    const int sheets = std::stoi(m[2]);

    const auto bodies = read_step(dir / "nest.step");
    std::vector<const StepBody*> boards, nested;
    for (const auto& b : bodies) {
        // The prefix test and is_part are independent, so a name meeting both would be counted in
        // both lists. The lists point into bodies, which must stay unchanged while they are used.
        if (b.name.rfind("Sheet_", 0) == 0) boards.push_back(&b);
        if (is_part(b.name)) nested.push_back(&b);
    }
    ASSERT_EQ(static_cast<int>(boards.size()), sheets) << run.output;
    ASSERT_EQ(static_cast<int>(nested.size()), parts) << run.output;
    const double tol = 1e-3;
    std::vector<std::vector<const StepBody*>> on_board(boards.size());
    for (const auto* p : nested) {
        const double* q = p->box;
        auto inside = [&](const StepBody* s) {
            const double* b = s->box;
            // A box holds the minimum x, y, z and then the maximum x, y, z. The part must start
            // 0.01 above the board's top and be as thick as the board: on a board from z = 0 to
            // 1.8, it runs from 1.81 to 3.61.
            return q[0] >= b[0] - tol && q[1] >= b[1] - tol && q[3] <= b[3] + tol && q[4] <= b[4] + tol &&
                   std::abs(q[2] - (b[5] + 0.01)) < tol && std::abs((q[5] - q[2]) - (b[5] - b[2])) < tol;
        };
        // The first board that fits takes the part, so each part lands in exactly one list.
        auto it = std::find_if(boards.begin(), boards.end(), inside);
        ASSERT_NE(it, boards.end()) << p->name << " lies on no board: " << q[0] << " " << q[1] << " " << q[2]
                                    << " .. " << q[3] << " " << q[4] << " " << q[5];
        on_board[it - boards.begin()].push_back(p);
    }
    for (const auto& list : on_board)
        for (std::size_t i = 0; i < list.size(); ++i)
            for (std::size_t j = i + 1; j < list.size(); ++j) {
                const double *a = list[i]->box, *b = list[j]->box;
                // A gap along x or y is enough; z is left out because parts on one board share a
                // height. Touching edges pass, as does an overlap of up to 0.001.
                const bool apart = a[3] <= b[0] + tol || b[3] <= a[0] + tol || a[4] <= b[1] + tol ||
                                   b[4] <= a[1] + tol;
                EXPECT_TRUE(apart) << list[i]->name << " overlaps " << list[j]->name;
            }

    ASSERT_TRUE(std::filesystem::exists(dir / "nest.glb"));
    EXPECT_EQ(morvel::test::glb_problems(dir / "nest.glb"), "");
}

}  // namespace
