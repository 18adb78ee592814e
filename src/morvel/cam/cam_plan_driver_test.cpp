// CTest label: cam_rules
// `morvel-host cam-plan`, run as a separate process from the build folder
// (the tests' working directory), over small sheet files of this test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testing/testing.h"
#include "util/files.h"

namespace {

namespace fs = std::filesystem;
using morvel::test::run_program;
using morvel::test::TempDir;

const std::string kHost = "bin/morvel-host";

class CamPlanDriver : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fs::exists(kHost)) << "build the morvel-host target first"; }
    // The driver over a sheet file holding `text`, its home and settings
    // inside this test's folder.
    morvel::test::RunResult plan(const std::string& text) {
        const fs::path file = dir / ("sheet" + std::to_string(++files) + ".json");
        EXPECT_TRUE(util::atomic_write(file, text).ok) << file;
        return host({"cam-plan", file.string()});
    }
    // The driver with its home, settings and log inside this test's folder.
    morvel::test::RunResult host(std::vector<std::string> args) {
        std::vector<std::string> argv{"env", "HOME=" + (dir / "home").string(),
                                      "MORVEL_SETTINGS_DIR=" + (dir / "settings").string(),
                                      "MORVEL_LOG_DIR=" + (dir / "logs").string(), kHost};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_program(argv, false);
    }
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    TempDir dir{"cam_plan_driver"};
    int files = 0;
};

// Two 60 x 40 parts one 0.6 cm cutter apart: one centerline pass at x 60.3
// with its own tab; part 0 keeps its tabs off the shared edge, and its
// perimeter pass runs round the other three sides to the centerline.
TEST_F(CamPlanDriver, TwoPartsShareOneCenterlinePass) {
    const auto run = plan(R"({"cut_gap_cm": 0.6, "margin_cm": 1.0,
        "tools": [{"name": "EM 6", "type": "flat end mill", "dia_cm": 0.6}],
        "parts": [{"name": "A", "rect": [0, 0, 60, 40]}, {"name": "B", "rect": [60.6, 0, 120.6, 40]}]})");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    const std::string& o = run.output;
    EXPECT_NE(o.find("  v x 60.3 over (0.0, 40.0), parts 0 1\n    line (60.3, -0.4) -> (60.3, 40.4)\n"
                     "    tab (60.3, 20.0), removal (60.3, 18.5) -> (60.3, 21.5)\n"),
              std::string::npos)
        << o;
    EXPECT_NE(o.find("  #0 tabs (0.0, 5.0), (5.0, 0.0), (55.0, 0.0), (55.0, 40.0), (5.0, 40.0), (0.0, 35.0)\n"),
              std::string::npos)
        << o;
    EXPECT_NE(o.find("  #0: centerline-cut E (0.0, 40.0); uncovered 0.0 cm\n"), std::string::npos) << o;
    EXPECT_NE(o.find("  #1: centerline-cut W (0.0, 40.0); uncovered 0.0 cm\n"), std::string::npos) << o;
    // Part 0's perimeter pass: from the centerline round N, W and S back to it.
    const auto ls = lines(o);
    const auto at = std::find(ls.begin(), ls.end(), "  #0: centerline-cut E (0.0, 40.0); uncovered 0.0 cm");
    ASSERT_NE(at, ls.end());
    ASSERT_GE(ls.end() - at, 7);
    EXPECT_EQ(at[1], "    chain (60.0, 40.0) -> (0.0, 40.0) -> (0.0, 0.0) -> (60.0, 0.0)");
    EXPECT_EQ(at[3], "      gouge check: clear");
    EXPECT_EQ(at[4].rfind("      line (60.3, 40.3) -> (", 0), 0u) << at[4];  // from the centerline, round the corner
    EXPECT_EQ(at[6].substr(at[6].size() - std::string(" -> (60.3, -0.3)").size()), " -> (60.3, -0.3)") << at[6];
    EXPECT_NE(o.find("nest parameters\n  {\"cut_gap_cm\": 0.6, \"margin_cm\": 1.0}\n  reads back as (0.6, 1.0)\n"),
              std::string::npos)
        << o;
}

// Notched sides whose own tabs hold nothing hang on their shared-edge
// neighbours by tabs on the centreline passes' lines, which stop short of
// each: every piece of a pass so split is printed under its pass, the first
// in its place.
TEST_F(CamPlanDriver, EveryPieceOfACenterlinePassATabSplitIsPrinted) {
    const auto run = plan(R"({"cut_gap_cm": 0.6, "margin_cm": 1.0,
        "tools": [{"name": "EM 6", "type": "flat end mill", "dia_cm": 0.6}],
        "parts": [
          {"name": "Right_Side", "ring": [[71.6, 1], [37.2, 1], [37.2, 77.8], [70.1, 77.8], [70.1, 72.8], [71.6, 72.8]]},
          {"name": "Bottom_1", "ring": [[121, 91.6], [121, 46.6], [72.2, 46.6], [72.2, 91.6]]},
          {"name": "Base", "ring": [[36.6, 1], [2.2, 1], [2.2, 107.4], [36.6, 107.4]]},
          {"name": "Left_Side", "ring": [[71.6, 78.4], [37.2, 78.4], [37.2, 150.2], [38.7, 150.2], [38.7, 155.2], [71.6, 155.2]]},
          {"name": "Bottom_2", "ring": [[121, 137.2], [121, 92.2], [72.2, 92.2], [72.2, 137.2]]},
          {"name": "Left_Side_2", "ring": [[36.6, 176.8], [36.6, 108], [2.2, 108], [2.2, 176.8]]},
          {"name": "Right_Side_2", "ring": [[121, 206.6], [121, 137.8], [86.6, 137.8], [86.6, 206.6]]},
          {"name": "Base_2", "ring": [[86, 155.8], [51.6, 155.8], [51.6, 214], [86, 214]]},
          {"name": "Top", "ring": [[51, 177.4], [16.6, 177.4], [16.6, 235.6], [51, 235.6]]}]})");
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string& o = run.output;
    // Past the two sides' tabs on x 71.9, to the pass's end past the span.
    EXPECT_NE(o.find("  v x 71.9 over (78.4, 137.2), parts 1 3 4\n"
                     "    line (71.9, 78.0) -> (71.9, 83.5)\n"
                     "    line (71.9, 86.5) -> (71.9, 113.19999999999999)\n"
                     "    line (71.9, 116.19999999999999) -> (71.9, 137.6)\n"),
              std::string::npos)
        << o;
    // One tab: two pieces.
    EXPECT_NE(o.find("  h y 78.1 over (37.2, 70.1), parts 0 3\n"
                     "    line (36.9, 78.1) -> (52.15, 78.1)\n"
                     "    line (55.15, 78.1) -> (70.5, 78.1)\n"),
              std::string::npos)
        << o;
}

// The cutter is chosen as Prepare CAM chooses it: without the common line
// the gap's own 6 mm mill would not fit between the parts, so the 5 mm one
// cuts; with it the 6 mm one pairs the facing edges; and with no mill as
// wide as the gap the common line is off, so nothing is shared.
TEST_F(CamPlanDriver, TheCutterIsChosenAsPrepareCamChoosesIt) {
    const std::string parts = R"("parts": [{"name": "A", "rect": [0, 0, 60, 40]}, {"name": "B", "rect": [60.6, 0, 120.6, 40]}]})";
    const std::string mills = R"("tools": [{"name": "EM 6", "type": "flat end mill", "dia_cm": 0.6},
                                           {"name": "EM 5", "type": "flat end mill", "dia_cm": 0.5}], )";
    struct Case {
        std::string head;
        const char* cutter;
        bool shared;
    };
    const std::vector<Case> cases = {
        {R"({"cut_gap_cm": 0.6, "margin_cm": 1.0, "common_line": false, )" + mills, "cutter 0.5 cm", false},
        {R"({"cut_gap_cm": 0.6, "margin_cm": 1.0, "common_line": true, )" + mills, "cutter 0.6 cm", true},
        {R"({"cut_gap_cm": 0.6, "margin_cm": 1.0, "common_line": true,
             "tools": [{"name": "EM 5", "type": "flat end mill", "dia_cm": 0.5}], )", "cutter 0.5 cm", false},
        // No end mill listed: the bit the file names, else the shop's
        // cutout bit, never the gap; a bit narrower than the gap shares no
        // pass.
        {R"({"cut_gap_cm": 0.6, "margin_cm": 1.0, "common_line": true, "bit_dia_cm": 0.5, )", "cutter 0.5 cm", false},
        {R"({"cut_gap_cm": 0.6, "margin_cm": 1.0, "common_line": true, )", "cutter 0.6 cm", true},
        {R"({"cut_gap_cm": 0.3, "margin_cm": 1.0, "common_line": true, )", "cutter 0.6 cm", false},
    };
    for (const auto& c : cases) {
        const auto run = plan(c.head + parts);
        ASSERT_EQ(run.status, 0) << run.errors;
        const auto ls = lines(run.output);
        ASSERT_FALSE(ls.empty());
        EXPECT_NE(ls[0].find(c.cutter), std::string::npos) << ls[0];
        EXPECT_EQ(run.output.find("centerline passes\n  none\n") == std::string::npos, c.shared) << run.output;
    }
    // A 5 mm hole with no drill and no end mill as small gets no tool, as in
    // Prepare CAM: the 6 mm mill would cut a bigger hole.
    const auto run = plan(R"({"cut_gap_cm": 0.6, "margin_cm": 1.0,
        "tools": [{"name": "EM 6", "type": "flat end mill", "dia_cm": 0.6}],
        "parts": [{"name": "A", "rect": [0, 0, 60, 40], "features": [{"type": "shelf_pin", "dia": 0.5}]}]})");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.output.find("  drill 0.5 cm: none\n"), std::string::npos) << run.output;
}

// An L whose 72 cm flank faces a rectangle one cutter away over 20 cm: the
// pass cuts only that stretch, so the L keeps its own pass round all of its
// outline (and tabs on the flank), as CAM preparation plans it; only the
// rectangle's edge is left to the pass.
TEST_F(CamPlanDriver, APartlySharedFlankKeepsItsOwnPass) {
    const auto run = plan(R"({"cut_gap_cm": 0.6, "margin_cm": 1.0,
        "tools": [{"name": "EM 6", "type": "flat end mill", "dia_cm": 0.6}],
        "parts": [{"name": "L", "ring": [[0, 0], [60, 0], [60, 30], [30, 30], [30, 72], [0, 72]]},
                  {"name": "R", "rect": [-20.6, 0, -0.6, 20]}]})");
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string& o = run.output;
    EXPECT_NE(o.find("  v x -0.3 over (0.0, 20.0), parts 0 1\n"), std::string::npos) << o;
    EXPECT_EQ(o.find("#0 (polygon)"), std::string::npos) << o;
    EXPECT_NE(o.find("  #1: centerline-cut E (0.0, 20.0); uncovered 0.0 cm\n"), std::string::npos) << o;
    EXPECT_NE(o.find(" edge 5: "), std::string::npos) << o;  // a tab of the L on its flank
    EXPECT_EQ(o.find("cuts only"), std::string::npos) << o;
}

// The plan's sections come in the order CAM preparation works.
TEST_F(CamPlanDriver, TheBundledSheetPrintsEverySectionInOrder) {
    const auto run = host({"cam-plan", morvel::test::source_path("examples/cam/sheet.json").string()});
    ASSERT_EQ(run.status, 0) << run.errors;
    std::size_t last = 0;
    for (const char* head : {"\nparts\n", "\ncenterline passes\n", "\ntabs and removal passes\n", "\nperimeter chains\n",
                             "\nclearance\n", "\nholes (from the feature records)\n", "\ntools\n", "\ndepths\n",
                             "\nnest parameters\n"}) {
        const std::size_t at = run.output.find(head);
        ASSERT_NE(at, std::string::npos) << head << run.output;
        EXPECT_GT(at, last) << head;
        last = at;
    }
    // The two cleats are nested closer than the cutter; the negative shelf-pin
    // bore is dropped, the 3.5004 cup rounds onto 3.5.
    EXPECT_NE(run.output.find("  parts #6 and #7: gap 3.0 mm, cutter 6.0 mm\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("  cups [3.5], pilots [0.25], other [0.5]\n"), std::string::npos) << run.output;
}

// The cut-outs as Prepare CAM plans them, over the hold modes and flutes
// that reach or fall short: two parts one cutter apart (shared edges) and a
// lone part. An 18 mm board cut 0.5 mm below its underside needs 18.5 mm of
// flute; a 15 mm cutter takes the 40 mm one of its diameter, and without one
// the sheet gets no cut-out at all.
TEST_F(CamPlanDriver, TheCutOutsFollowTheHoldModeAndTheFlutes) {
    const std::string pair = R"("parts": [{"name": "A", "rect": [0, 0, 60, 40]}, {"name": "B", "rect": [60.6, 0, 120.6, 40]}]})";
    const std::string lone = R"("parts": [{"name": "A", "rect": [0, 0, 60, 40]}]})";
    const auto sheet = [](const char* hold, const char* flute, bool longer) {
        return std::string(R"({"cut_gap_cm": 0.6, "margin_cm": 1.0, "board_thickness_cm": 1.8, "hold": ")") + hold +
               R"(", "tools": [{"name": "EM 6", "type": "flat end mill", "dia_cm": 0.6, "flute_cm": )" + flute + "}" +
               (longer ? R"(, {"name": "EM 6 long", "type": "flat end mill", "dia_cm": 0.6, "flute_cm": 4.0})" : "") +
               "], ";
    };
    struct Case {
        std::string text;
        std::vector<std::string> has, lacks;
    };
    const std::string run_cutter = "  1.8 cm deep, cutter EM 6 (0.6 cm)\n";
    const std::string long_cutter =
        "  1.8 cm deep, the longer cutter EM 6 long (0.6 cm)\n"
        "    note: sheet: the cut-outs are 18.5 mm deep: cut with the 40.0 mm long cutter of the same diameter.\n";
    const std::vector<Case> cases = {
        {sheet("tabs", "2.5", true) + pair,
         {run_cutter, "  common-line pass; lines common line 0; tabs from common line\n",
          "  Cutout (shared edges); lines open perimeter 3, 4, 5, 0, 1, 2; tabs from open\n",
          "  tab removal along the chains; lines removal 0, 1, 5, 4, 3, 11, common-line removal 0, removal 2,"},
         {"skin"}},
        {sheet("tabs", "1.5", true) + lone, {long_cutter, "  Cutout: parts #0; tabs from closed\n", "  tab removal"}, {}},
        {sheet("onion", "2.5", true) + pair,
         {run_cutter, "  common-line pass; lines common line 0; no tabs; skin bottom 0.4 mm\n",
          "  Cutout (skin, shared edges); lines open perimeter 3, 4, 5, 0, 1, 2; no tabs; skin bottom 0.4 mm\n",
          "  Skin finish (shared edges); lines open perimeter 3, 4, 5, 0, 1, 2, common line 0; no tabs\n",
          "  none (onion skin)\n", "  onion skin 0.4 mm"},
         {"tab removal", "tabs from"}},
        {sheet("onion", "1.5", true) + lone, {long_cutter, "  Cutout (skin): parts #0; no tabs; skin bottom 0.4 mm\n"}, {}},
        {sheet("none", "2.5", true) + pair,
         {run_cutter, "  common-line pass; lines common line 0; no tabs\n",
          "  Cutout (shared edges); lines open perimeter 3, 4, 5, 0, 1, 2; no tabs\n",
          "  none (the vacuum holds the sheet)\n"},
         {"tab removal", "tabs from", "skin", "hold none\nparts"}},
        {sheet("none", "1.5", true) + lone, {long_cutter, "  Cutout: parts #0; no tabs\n"}, {"tab removal"}},
        // Short flutes and no longer cutter of that diameter: no cut-out on
        // any hold, and the reason names a wider cutter that would reach.
        {sheet("tabs", "1.5", false) + lone,
         {"  1.8 cm deep, no cutter reaches: no cutter of the tool libraries reaches 18.5 mm, the board is 18 mm\n",
          "no cut-out made"},
         {"  Cutout", "tab removal"}},
        {R"({"cut_gap_cm": 0.6, "margin_cm": 1.0, "board_thickness_cm": 1.8, "hold": "none",
             "tools": [{"name": "EM 6", "type": "flat end mill", "dia_cm": 0.6, "flute_cm": 1.5},
                       {"name": "EM 12", "type": "flat end mill", "dia_cm": 1.2, "flute_cm": 4.0}], )" + pair,
         {"  1.8 cm deep, no cutter reaches: the \xC3\x98" "6 mm cutter reaches 15.0 mm, the board is 18 mm\n"},
         {"  Cutout", "common-line pass"}},
    };
    for (const auto& c : cases) {
        const auto run = plan(c.text);
        ASSERT_EQ(run.status, 0) << run.errors << c.text;
        const std::string& o = run.output;
        ASSERT_NE(o.find("\ncut-outs\n"), std::string::npos) << o;
        const std::string cuts = o.substr(o.find("\ncut-outs\n"));
        for (const auto& h : c.has) EXPECT_NE(o.find(h), std::string::npos) << h << "\n" << o;
        for (const auto& l : c.lacks) EXPECT_EQ(cuts.find(l), std::string::npos) << l << "\n" << cuts;
    }
}

// Holes and hinge cups take their tools as Prepare CAM gives them, with its
// notes: a drill, else an end mill no bigger than the hole, else none; the
// cutout bit mills the cups when it lies in the 8-16 mm range, else the
// largest end mill there, else the cutout bit after the note.
TEST_F(CamPlanDriver, HolesAndCupsTakeTheirToolsWithTheNotes) {
    const std::string part = R"("parts": [{"name": "A", "rect": [0, 0, 60, 40], "features": [
        {"type": "shelf_pin", "dia": 0.5}, {"type": "hinge_cup", "dia": 3.5}]}]})";
    const std::string head = R"({"name": "S", "cut_gap_cm": 0.6, "margin_cm": 1.0, "hinge_cups": "2D Pocket", "tools": [)";
    struct Case {
        std::string tools;
        std::vector<std::string> has;
    };
    const std::vector<Case> cases = {
        {R"({"name": "EM 6", "type": "flat end mill", "dia_cm": 0.6}, {"name": "D 5", "type": "drill", "dia_cm": 0.5},
            {"name": "EM 12", "type": "flat end mill", "dia_cm": 1.2}, {"name": "EM 10", "type": "flat end mill", "dia_cm": 1.0})",
         {"  drill 0.5 cm: D 5 (0.5 cm)\n  hinge cups: EM 12 (1.2 cm)\n"}},
        {R"({"name": "EM 6", "type": "flat end mill", "dia_cm": 0.6}, {"name": "EM 4", "type": "flat end mill", "dia_cm": 0.4})",
         {"  drill 0.5 cm: EM 4 (0.4 cm)\n"
          "    note: No \xC3\x98" "5mm drill found in the tool libraries: drilling with the \xC3\x98" "4mm flat end mill\n"
          "    note: \xE2\x9A\xA0 \xC3\x98" "5 mm holes are drilled with a \xC3\x98" "4 mm tool",
          "  hinge cups: the cutout bit (no 8-16 mm end mill)\n"}},
        {R"({"name": "EM 6", "type": "flat end mill", "dia_cm": 0.6})",
         {"  drill 0.5 cm: none\n    note: No \xC3\x98" "5mm drill found in the tool libraries \xE2\x80\x94 op created without a tool",
          "    note: No \xC3\x98" "5mm end mill found"}},
    };
    for (const auto& c : cases) {
        const auto run = plan(head + c.tools + "], " + part);
        ASSERT_EQ(run.status, 0) << run.errors;
        for (const auto& h : c.has) EXPECT_NE(run.output.find(h), std::string::npos) << h << "\n" << run.output;
    }
}

TEST_F(CamPlanDriver, ABadFileIsOneLineNamingTheField) {
    struct Case {
        std::string text, message;
    };
    const std::string tools = R"("tools": [{"name": "EM 6", "type": "flat end mill", "dia_cm": 0.6}])";
    const std::vector<Case> cases = {
        {R"({"margin_cm": 1, "parts": [{"name": "A", "rect": [0, 0, 6, 4]}]})", "cut_gap_cm: missing"},
        {R"({"cut_gap_cm": 0.6, "margin_cm": 1})", "parts: missing"},
        {R"({"cut_gap_cm": -0.6, "margin_cm": 1, "parts": [{"name": "A", "rect": [0, 0, 6, 4]}]})",
         "cut_gap_cm: expected a number >= 0"},
        {R"({"cut_gap_cm": 0.6, "margin_cm": 1, "parts": [{"name": "A", "rect": [0, 0, 6]}]})",
         "parts[0].rect: expected four numbers"},
        {R"({"cut_gap_cm": 0.6, "margin_cm": 1, "parts": [{"name": "A", "rect": [6, 0, 0, 4]}]})",
         "parts[0].rect: expected x0 < x1 and y0 < y1"},
        {R"({"cut_gap_cm": 0.6, "margin_cm": 1, "parts": [{"name": "A", "ring": [[0, 0], [1, "x"]]}]})",
         "parts[0].ring[1]: expected 2 numbers"},
        {R"({"cut_gap_cm": 0.6, "margin_cm": 1, "parts": [{"name": "A"}]})", "parts[0].rect: expected either rect or ring"},
        {R"({"cut_gap_cm": 0.6, "margin_cm": 1, "tools": [{"name": "T", "type": "saw", "dia_cm": 1}],
             "parts": [{"name": "A", "rect": [0, 0, 6, 4]}]})",
         "tools[0].type: expected \"flat end mill\" or \"drill\""},
        {R"({"cut_gap_cm": 0.6, "margin_cm": 1, "hold": "glue", )" + tools + R"(, "parts": [{"name": "A", "rect": [0, 0, 6, 4]}]})",
         "hold: expected \"tabs\", \"onion\" or \"none\""},
        {R"({"cut_gap_cm": 0.6, "margin_cm": 1, "hold": "None", "parts": [{"name": "A", "rect": [0, 0, 6, 4]}]})",
         "hold: expected \"tabs\", \"onion\" or \"none\""},
        {R"({"cut_gap_cm": 0.6, "margin_cm": 1, "cut_depth_cm": 1.9, "board_thickness_cm": 1.8,
             "parts": [{"name": "A", "rect": [0, 0, 6, 4]}]})",
         "board_thickness_cm: expected board_thickness_cm or cut_depth_cm, not both"},
        {R"({"cut_gap_cm": 0.6, "margin_cm": 1, "tools": [{"name": "T", "type": "drill", "dia_cm": 1, "flute_cm": 0}],
             "parts": [{"name": "A", "rect": [0, 0, 6, 4]}]})",
         "tools[0].flute_cm: expected a number > 0"},
        {R"({"cut_gap_cm": 0.6, "margin_cm": 1, "grooves": [{"key": "g", "width_cm": 0.8}],
             "parts": [{"name": "A", "rect": [0, 0, 6, 4]}]})",
         "grooves[0].depth_cm: missing"},
        {R"({"cut_gap_cm": 0.6, "margin_cm": 1, "vacuum_holds_large": true, "parts": [{"name": "A", "rect": [0, 0, 6, 4]}]})",
         "vacuum_holds_large: renamed tabs_small_only"},
        {R"({"cut_gap_cm": 0.6,)", "not JSON"},
    };
    for (const auto& c : cases) {
        const auto run = plan(c.text);
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_EQ(run.output, "") << c.message;  // nothing on standard output
        const auto err = lines(run.errors);
        ASSERT_EQ(err.size(), 1u) << run.errors;
        EXPECT_EQ(err[0].rfind("morvel-host cam-plan: ", 0), 0u) << err[0];
        EXPECT_NE(err[0].find(c.message), std::string::npos) << err[0];
    }
    EXPECT_EQ(host({"cam-plan"}).status, 2);
    // The plan is printed, never written.
    for (const char* d : {"home", "settings", "logs"}) EXPECT_FALSE(fs::exists(dir / d)) << d;
}

}  // namespace
