// CTest label: nesting
#include "orvane/saw_stages.h"

#include <gtest/gtest.h>

#include <memory>

namespace orvane::saw_stages {
namespace {

TEST(VisitOrder, StripsStacksAndItemsAscendingAndStable) {
    Bin bin;
    Strip upper{40, 40, 0, {}};
    upper.stacks.push_back(Stack{0, 10, 0, {Item{7, 0, 40, 5, 5, false}}});
    Strip lower{0, 40, 0, {}};
    Stack right{30, 10, 0, {Item{1, 30, 0, 5, 5, false}}};
    // Strips, the lower strip's stacks and the left stack's items all go in out of order, so
    // insertion order cannot pass for the visit order.
    Stack left{0, 30, 0, {Item{2, 0, 40, 5, 5, false}, Item{3, 0, 0, 5, 5, false}, Item{4, 0, 0, 5, 5, true}}};
    lower.stacks = {right, left};
    bin.strips = {upper, lower};

    const auto v = visit_order(bin);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].strip->y, 0);
    ASSERT_EQ(v[0].stacks.size(), 2u);
    EXPECT_EQ(v[0].stacks[0].stack->x, 0);
    // Items 2, 3 and 4 have y 40, 0 and 0, so ascending y gives 3, 4, 2.
    std::vector<int> order;
    for (const auto* it : v[0].stacks[0].items) order.push_back(it->i);
    EXPECT_EQ(order, (std::vector<int>{3, 4, 2}));  // equal y keeps the builder's order
    EXPECT_EQ(v[0].stacks[1].items[0]->i, 1);
    EXPECT_EQ(v[1].stacks[0].items[0]->i, 7);
}

TEST(NumberCuts, RipsThenCrosscutsThenTrims) {
    using nesting::CutRecord;
    // Cuts of one kind are identical, so the checks below can tell groups apart but not the order
    // inside a group.
    auto cut = [](const char* kind) { return CutRecord{0, kind, "h", 1.0, {0, 1}, std::nullopt}; };
    const auto all = number_cuts({cut("rip"), cut("rip")}, {cut("crosscut"), cut("crosscut"), cut("crosscut")},
                                 {cut("trim")});
    ASSERT_EQ(all.size(), 6u);
    for (std::size_t k = 0; k < all.size(); ++k) EXPECT_EQ(all[k].seq, static_cast<int>(k) + 1);
    // Indices 1, 2 and 5 are the last rip, the first crosscut and the only trim, which pins both
    // group boundaries.
    EXPECT_EQ(all[1].kind, "rip");
    EXPECT_EQ(all[2].kind, "crosscut");
    EXPECT_EQ(all[5].kind, "trim");
}

TEST(UtilizationFraction, SumsOverSheets) {
    using nesting::Rectangle;
    using nesting::Sheet;
    // With no sheets there is no area to divide by, and the result is 0.
    EXPECT_EQ(utilization_fraction({}), 0.0);
    Sheet a(100, 50), b(100, 50);
    a.add_rectangle(std::make_shared<Rectangle>(50, 50));
    b.add_rectangle(std::make_shared<Rectangle>(25, 20));
    // (2500 + 500) used of 2 * 5000 gives 0.3; the third, empty sheet below makes it 3000 / 15000
    // = 0.2.
    EXPECT_DOUBLE_EQ(utilization_fraction({a, b}), 0.3);
    EXPECT_DOUBLE_EQ(utilization({a, b}), 0.3);
    EXPECT_DOUBLE_EQ(utilization_fraction({a, b, Sheet(100, 50)}), 0.2);  // an empty sheet still counts
    // A sheet of zero area must give exactly 0 even with a part on it, not infinity.
    Sheet flat(0, 50);
    flat.add_rectangle(std::make_shared<Rectangle>(5, 5));
    EXPECT_EQ(utilization_fraction({flat}), 0.0);
}

}  // namespace
}  // namespace orvane::saw_stages
