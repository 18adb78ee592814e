// CTest label: nesting
#include "orvane/lumber_runs.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvane::lumber_runs {
namespace {

// Checks how pieces are cut from stock lengths, from one stick up to a whole plan. The first test
// fills a Stick by hand to fix how gaps count, and the optimize_linear tests rest on that
// arithmetic when they check which pieces share a stick. Summarize is fed sticks directly, without
// the optimizer.
TEST(Stick, UsedRemainingAndFit) {
    Stick s(DEFAULT_STOCK_CM, DEFAULT_CUT_GAP);
    EXPECT_EQ(s.used(), 0.0);
    EXPECT_TRUE(s.can_fit(DEFAULT_STOCK_CM + 5e-10));
    s.add(100, "a");
    EXPECT_EQ(s.used(), 100.0);
    s.add(50, "b");
    s.add(20, "c");
    // Three pieces have two gaps between them: 170 + 0.64 = 170.64.
    EXPECT_DOUBLE_EQ(s.used(), 170 + 2 * 0.32);
    EXPECT_DOUBLE_EQ(s.remaining(), DEFAULT_STOCK_CM - 170.64);
}

TEST(OptimizeLinear, Examples) {
    {
        // The 1e-9 length is dropped like the zero, negative and NaN ones, and none counts as
        // oversize.
        auto [sticks, st] = optimize_linear({{0.0, "z"}, {1e-9, "tiny"}, {-3, "neg"}, {std::nan(""), "nan"}});
        EXPECT_TRUE(sticks.empty());
        EXPECT_EQ(st.part_count, 0);
        EXPECT_EQ(st.stick_count, 0);
        EXPECT_EQ(st.total_stock_cm, 0.0);
        EXPECT_EQ(st.utilization, 0.0);
        EXPECT_TRUE(st.oversize.empty());
    }
    {
        auto [sticks, st] = optimize_linear({{121.76, "x"}, {121.76, "y"}});
        ASSERT_EQ(sticks.size(), 1u);
        EXPECT_NEAR(sticks[0].used(), 243.84, 1e-12);
        EXPECT_NEAR(st.waste_cm, 0.0, 1e-12);
        EXPECT_NEAR(st.utilization, 1.0, 1e-12);
    }
    {
        // 121.77 + 0.32 + 121.76 = 243.85 exceeds 243.84, and the longer piece is placed first.
        auto [sticks, st] = optimize_linear({{121.76, "x"}, {121.77, "y"}});
        ASSERT_EQ(sticks.size(), 2u);
        EXPECT_EQ(sticks[0].pieces[0].second, "y");
    }
    {
        // Equal lengths go by label, so A and A2 share a stick at 200.32; C would bring it to
        // 250.64, so it joins B.
        auto [sticks, st] = optimize_linear({{100, "B"}, {100, "A"}, {100, "A2"}, {50, "C"}});
        ASSERT_EQ(sticks.size(), 2u);
        EXPECT_EQ(sticks[0].pieces, (std::vector<Piece>{{100, "A"}, {100, "A2"}}));
        EXPECT_EQ(sticks[1].pieces, (std::vector<Piece>{{100, "B"}, {50, "C"}}));
        EXPECT_DOUBLE_EQ(sticks[0].used(), 200.32);
        EXPECT_DOUBLE_EQ(sticks[1].used(), 150.32);
        EXPECT_EQ(st.part_count, 4);
    }
    {
        auto [sticks, st] = optimize_linear({{300, "long"}, {50, "ok"}, {250, "long2"}, {243.84 + 5e-10, "edge"}});
        EXPECT_EQ(st.oversize, (std::vector<Piece>{{300, "long"}, {250, "long2"}}));
        ASSERT_EQ(sticks.size(), 2u);
        // The edge piece overruns the stock by 5e-10, within the fit tolerance, so what remains is
        // slightly negative.
        EXPECT_LT(sticks[0].remaining(), 0.0);
        EXPECT_EQ(st.part_count, 2);
    }
    {
        auto [sticks, st] = optimize_linear({{121.92, "half"}});
        EXPECT_DOUBLE_EQ(st.utilization, 0.5);
    }
}

TEST(OptimizeLinear, NegativeCutGapIsRefused) {
    EXPECT_THROW(optimize_linear({{10, "a"}, {10, "b"}}, 100, CutGap::from_cm(-0.5)), std::invalid_argument);
    // A NaN gap is refused even for a lone part, which needs no gap.
    EXPECT_THROW(optimize_linear({{10, "a"}}, 100, CutGap::from_cm(std::nan(""))), std::invalid_argument);
}

TEST(Summarize, Totals) {
    const auto empty = summarize({});
    EXPECT_EQ(empty.stick_count, 0);
    EXPECT_EQ(empty.total_stock_ft, 0.0);
    // With no stock to divide by, utilization is 0, not NaN.
    EXPECT_EQ(empty.utilization, 0.0);
    Stick s(DEFAULT_STOCK_CM, DEFAULT_CUT_GAP);
    s.add(121.92, "x");
    const auto one = summarize({s});
    EXPECT_EQ(one.stick_count, 1);
    EXPECT_DOUBLE_EQ(one.total_stock_cm, 243.84);
    EXPECT_DOUBLE_EQ(one.total_stock_ft, 8.0);
    EXPECT_DOUBLE_EQ(one.utilization, 0.5);
}

}  // namespace
}  // namespace orvane::lumber_runs
