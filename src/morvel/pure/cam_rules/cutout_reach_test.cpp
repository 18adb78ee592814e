// CTest label: cam_rules
#include "morvel/pure/cam_rules/cutout_reach.h"

#include <gtest/gtest.h>

namespace {

namespace cr = morvel::cutout_reach;

// The shipped end mills: 3 mm with 12 mm flutes, 5 with 18, 6 with 22, the
// long 6 with 55, and 12 with 30.
const std::vector<cr::Cutter> kShipped = {{0.3, 1.2}, {0.5, 1.8}, {0.6, 2.2}, {0.6, 5.5}, {1.2, 3.0}};

// Which boards a nest's gap leaves without a cutter that fits and reaches,
// which no cutter reaches at all, and the gap that mends the first kind.
TEST(CutoutReach, BoardsTheGapLeavesWithoutACutter) {
    const std::vector<cr::Board> boards = {{"Back", 0.6}, {"Side", 1.6}, {"Front", 1.8}, {"Leg", 5.0}, {"Slab", 6.0}};
    struct Case {
        const char* what;
        double gap_cm;
        std::vector<cr::Cutter> cutters;
        std::vector<std::size_t> too_close, beyond;
        std::optional<double> mend_cm;
    };
    const std::vector<Case> cases = {
        {"a saw's 3 mm gap", 0.3, kShipped, {1, 2, 3}, {4}, 0.6},
        {"the 6 mm cutter's gap", 0.6, kShipped, {}, {4}, std::nullopt},
        {"a 5 mm gap: the 16 mm board has its cutter", 0.5, kShipped, {2, 3}, {4}, 0.6},
        // The 16 mm board's 16.5 mm cut-out is reached by flutes of 16.5 mm.
        {"flutes of exactly the depth reach", 0.3, {{0.5, 1.65}}, {0, 1}, {2, 3, 4}, 0.5},
        {"a tool of unknown flutes reaches", 0.3, {{0.4, std::nullopt}}, {0, 1, 2, 3, 4}, {}, 0.4},
        {"no cutter", 0.6, {}, {}, {0, 1, 2, 3, 4}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = cr::check_nest(boards, orvane::CutGap::from_cm(c.gap_cm), c.cutters);
        EXPECT_EQ(got.too_close, c.too_close);
        EXPECT_EQ(got.beyond_reach, c.beyond);
        ASSERT_EQ(got.mend_gap_cm.has_value(), c.mend_cm.has_value());
        if (c.mend_cm) {
            EXPECT_DOUBLE_EQ(*got.mend_gap_cm, *c.mend_cm);
        }
    }
}

// The one rule every judge of reach goes through: the cut-out of an 18 mm
// board 0.5 mm into the spoil board (18.5 mm), or with a 1 mm skin over the
// board (19.5 mm), and the run's 6 mm cutter.
TEST(CutoutReach, WhichCutterReachesThroughTheBoard) {
    using P = cr::Pick;
    const double board = cr::cutout_depth_cm(1.8), skinned = board + 0.1;
    struct Case {
        const char* what;
        std::optional<cr::Cutter> run;
        std::vector<cr::Cutter> mills;
        double depth_cm;
        P pick;
        std::size_t longer;
        std::optional<double> narrowest_cm;
    };
    const std::vector<Case> cases = {
        {"the board is thicker than the flutes", cr::Cutter{0.6, 1.5}, {{0.6, 1.5}, {0.8, 5.0}}, board, P::None, 0, 0.8},
        {"flutes exactly as long as the cut-out", cr::Cutter{0.6, 1.85}, {{0.6, 1.85}}, board, P::Run, 0, 0.6},
        {"a skin the flutes would reach without", cr::Cutter{0.6, 1.9}, {{0.6, 1.9}}, skinned, P::None, 0, std::nullopt},
        {"a longer cutter of that diameter, the first that reaches", cr::Cutter{0.6, 1.5},
         {{0.6, 1.5}, {0.8, 5.0}, {0.6, 1.7}, {0.6, 5.0}, {0.6, 6.0}}, skinned, P::Longer, 3, 0.6},
        {"a longer cutter of unknown flutes is not taken", cr::Cutter{0.6, 1.5}, {{0.6, std::nullopt}}, board, P::None, 0, 0.6},
        {"a run cutter of unknown flutes reaches", cr::Cutter{0.6, std::nullopt}, {{0.3, 1.2}}, board, P::Run, 0, std::nullopt},
        {"a run cutter of unknown diameter has no longer twin", cr::Cutter{0.0, 1.5}, {{0.0, 5.0}}, board, P::None, 0, std::nullopt},
        {"no cutter at all", cr::Cutter{0.6, 1.5}, {}, board, P::None, 0, std::nullopt},
        {"no run cutter: only the narrowest counts", std::nullopt, kShipped, board, P::None, 0, 0.6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = cr::reach_through(c.run, c.mills, c.depth_cm);
        EXPECT_EQ(got.pick, c.pick);
        if (c.pick == P::Longer) {
            EXPECT_EQ(got.longer, c.longer);
        }
        EXPECT_EQ(got.narrowest_cm, c.narrowest_cm);
    }
}

TEST(CutoutReach, TheRefusalNamesTheFirstBoardAndTheMend) {
    const std::vector<cr::Board> boards = {{"Back_Sheet01", 0.6}, {"MDF-18mm_Sheet01", 1.8}, {"MDF-18mm_Sheet02", 1.8},
                                           {"Slab_Sheet01", 6.0}};
    const auto saw_gap = orvane::CutGap::from_mm(3);
    const auto saw = cr::check_nest(boards, saw_gap, kShipped);
    EXPECT_EQ(cr::refusal_line(boards, saw_gap, kShipped, saw, "morvel-host cutlist BUILT_DESIGN OUTDIR"),
              "MDF-18mm_Sheet01 (and 1 more) cannot be cut out: the board is 18 mm thick and its parts lie 3 mm apart, "
              "and every cutter that reaches through it is wider than that (the narrowest is \xC3\x98" "6 mm); nest it "
              "again: morvel-host cutlist BUILT_DESIGN OUTDIR --cut-gap 6; no cutter reaches through Slab_Sheet01 "
              "(60 mm) at all");
    // Nothing to mend by nesting again: no refusal, the thick board is left
    // to the run, which names it.
    const auto cnc_gap = orvane::CutGap::from_mm(6);
    const auto cnc = cr::check_nest(boards, cnc_gap, kShipped);
    EXPECT_EQ(cr::refusal_line(boards, cnc_gap, kShipped, cnc, "m"), std::nullopt);
    EXPECT_EQ(cr::beyond_reach_text(6.05, 6.0), "no cutter of the tool libraries reaches 60.5 mm, the board is 60 mm");
    EXPECT_EQ(cr::short_cutter_text(0.3, 1.2, 1.8), "the \xC3\x98" "3 mm cutter reaches 12.0 mm, the board is 18 mm");
}

}  // namespace
