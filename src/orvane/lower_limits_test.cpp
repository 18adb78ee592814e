// CTest label: nesting
#include "orvane/lower_limits.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvane::lower_limits {
namespace {

using O = std::vector<Orientation>;

TEST(FitsTogether, ToleranceAndTurning) {
    EXPECT_TRUE(_fits_together({{4, 5}}, {{6 + 0.5e-9, 5}}, 10, 10));
    EXPECT_FALSE(_fits_together({{4, 6}}, {{6 + 2e-9, 6}}, 10, 10));
    EXPECT_TRUE(_fits_together({{4, 5}}, {{6 + 2e-9, 5}}, 10, 10));  // stacked instead
    EXPECT_FALSE(_fits_together({{6, 5}}, {{5, 4}}, 10, 5));  // fits only with the second turned
    EXPECT_TRUE(_fits_together({{6, 5}}, {{5, 4}, {4, 5}}, 10, 5));
}

TEST(AreaAndBigParts, Examples) {
    const Items three_boards{{{10, 10}}, {{10, 10}}, {{10, 10}}};
    EXPECT_EQ(area_bound({}, 10, 10), 0);
    EXPECT_EQ(area_bound(three_boards, 10, 10), 3);
    EXPECT_EQ(area_bound({{{10, 10}}, {{10, 10}}, {{10, 10}}, {{1e-6, 1}}}, 10, 10), 3);  // + 1e-8 board
    EXPECT_EQ(area_bound({{{10, 10}}, {{10, 10}}, {{10, 10}}, {{1e-4, 1}}}, 10, 10), 4);  // + 1e-6 board

    EXPECT_EQ(big_parts_bound({}, 10, 10), 0);
    EXPECT_EQ(big_parts_bound({{{1, 1}}}, 10, 10), 1);
    const Items locked(3, O{{6, 6}});
    EXPECT_EQ(big_parts_bound(locked, 10, 10), 3);
    EXPECT_EQ(area_bound(locked, 10, 10), 2);
    const Items quarters(10, O{{5, 5}});
    EXPECT_EQ(big_parts_bound(quarters, 10, 10), 3);  // 1 + ceil((2.25 - 0.75) boards)
    EXPECT_EQ(big_parts_bound({{{6, 6}}, {{1, 1}}}, 10, 10), 1);
}

TEST(Dff, Functions) {
    const auto t = _u_eps(0.3);
    struct P {
        double x, want;
    };
    for (auto [x, want] : {P{0.7, 0.7}, P{0.7 + 2e-12, 1.0}, P{0.8, 1.0}, P{0.3, 0.3}, P{0.3 - 2e-12, 0.0},
                           P{0.2, 0.0}})
        EXPECT_EQ(t(x), want) << x;
    const auto u1 = _u_k(1), u2 = _u_k(2), u3 = _u_k(3);
    EXPECT_EQ(u1(0.5), 0.5);
    EXPECT_EQ(u1(0.6), 1.0);
    EXPECT_EQ(u1(0.4), 0.0);
    EXPECT_EQ(u1(0.5 + 1e-10), 0.5 + 1e-10);
    EXPECT_EQ(u2(1.0 / 3), 1.0 / 3);
    EXPECT_EQ(u2(0.5), 0.5);
    EXPECT_EQ(u2(0.7), 1.0);
    EXPECT_EQ(u2(0.3), 0.0);
    EXPECT_EQ(u3(0.3), 1.0 / 3);
    EXPECT_EQ(u3(0.6), 2.0 / 3);
    EXPECT_EQ(u3(0.25), 0.25);
}

TEST(Dff, FamilyThresholds) {
    EXPECT_EQ(family_thresholds({0.6, 0.4, 0.4, 0.25, 0.5000001, 0.0}), (std::vector<double>{0.25, 0.4}));
    EXPECT_EQ(family({0.6, 0.4, 0.4, 0.25, 0.5000001, 0.0}).size(), 1u + 2 + 6);
    std::vector<double> twenty;
    for (int i = 1; i <= 20; ++i) twenty.push_back(i * 0.02);
    std::vector<double> want;
    for (int k : {0, 1, 3, 5, 6, 8, 10, 11, 13, 15, 16, 18}) want.push_back(twenty[k]);
    const auto got = family_thresholds(twenty);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-12);
}

TEST(Dff, BoundExamples) {
    EXPECT_EQ(dff_bound({}, 10, 10), 0);
    const Items locked(4, O{{6, 4}});  // 0.6 bw x 0.4 bh
    EXPECT_EQ(area_bound(locked, 10, 10), 1);
    EXPECT_EQ(big_parts_bound(locked, 10, 10), 1);
    EXPECT_EQ(dff_bound(locked, 10, 10), 2);
    EXPECT_EQ(dff_bound(Items(4, O{{6, 4}, {4, 6}}), 10, 10), 1);
    EXPECT_EQ(dff_bound(Items(601, O{{6, 6}}), 10, 10), 0);
    EXPECT_EQ(dff_bound(Items(600, O{{6, 6}}), 10, 10), 600);
}

TEST(BoardBound, InflationFitAndTurning) {
    struct Case {
        const char* what;
        nesting::Dims dims;
        std::vector<bool> turns;
        double gap;
        int want;
    };
    // Board 100 x 50, margin 1: usable 98 x 48.
    const std::vector<Case> cases = {
        {"no parts", {}, {}, 0.5, 0},
        {"as wide as the usable board", {{98, 10}}, {false}, 0.5, 1},
        {"wider by 2e-9", {{98 + 2e-9, 10}}, {false}, 0.5, 0},
        {"wider by 5e-10", {{98 + 5e-10, 10}}, {false}, 0.5, 1},
        {"fits only turned, locked", {{10, 60}}, {false}, 0.5, 0},
        {"fits only turned, may turn", {{10, 60}}, {true}, 0.5, 1},
        {"turns shorter than dims", {{98, 48}, {98, 48}}, {true}, 0.0, 1},
        {"the gap makes halves too big", {{49, 48}, {49, 48}}, {false, false}, 0.5, 2},
        {"negative gap: a single pass without it", {{49, 48}, {49, 48}}, {false, false}, -1.0, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(board_bound(c.dims, c.turns, 100, 50, c.gap, 1), c.want) << c.what;
    EXPECT_EQ(board_bound({{1, 1}}, {true}, 2, 2, 0, 1), 0);  // no usable board

    // The pass without the gap can be the sharper one: these five locked
    // parts need two 100 x 100 boards (the two wide ones must stack, and the
    // 37 x 52 fits beside neither), which only the gapless pass sees.
    const nesting::Dims five{{65, 33}, {47, 26}, {37, 52}, {72, 27}, {17, 31}};
    Items grown;
    for (const auto& [w, h] : five) grown.push_back({{w + 1, h + 1}});
    EXPECT_EQ(lower_bound(grown, 101, 101), 1);
    EXPECT_EQ(board_bound(five, std::vector<bool>(5, false), 100, 100, 1, 0), 2);
}

// Sizes whose areas are too large for a double (a gap or a sheet of 1e308)
// give a bound that still holds, never an undefined cast of inf or NaN.
TEST(BoardBound, AreasPastTheDoublesRangeClaimNothing) {
    EXPECT_EQ(board_bound({{100, 50}}, {true}, 2440, 1220, 1e308, 0), 1);  // the gapless pass still sees one board
    EXPECT_EQ(board_bound({{100, 50}}, {true}, 1e308, 1e308, 0, 0), 1);     // board area inf: one part, one board
    EXPECT_EQ(area_bound({{{1e200, 1e200}}}, 1e200, 1e200), 0);            // inf over inf
    EXPECT_EQ(big_parts_bound({{{1e200, 1e200}}, {{1e200, 1e200}}}, 1e200, 1e200), 2);
    EXPECT_EQ(dff_bound({{{1e200, 1e200}}}, 1e200, 1e200), 1);
    // A quotient past int's range is clamped to its largest, still a true bound.
    EXPECT_EQ(area_bound({{{1e6, 1e6}}}, 1e-3, 1e-3), std::numeric_limits<int>::max());
}

}  // namespace
}  // namespace orvane::lower_limits
