// CTest label: rules
#include "morvel/pure/construction/slide_spacer.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace ss = morvel::slide_spacer;

namespace {

// The built-in standard's panel stock: back, carcass, door, toe-kick, fridge leg.
const std::vector<double> kStock = {0.6, 1.6, 1.8, 1.9, 5.0};

// The gaps the frame leaves (3.81 stiles, 1.905 beside a divider) filled
// from the stock: at least the gap less 0.1 mm, as little over as the stock
// allows, of as few layers as can; the difference said where it misses.
TEST(SlideSpacer, StackedFromTheStockToFillTheGap) {
    struct Case {
        const char* what;
        double gap;
        std::vector<double> stock;
        std::vector<double> layers;
        bool fills;
    } cases[] = {
        {"16 mm side under a 38.1 mm stile: 22.1 mm", 2.21, kStock, {1.6, 0.6}, true},
        {"beside a 16 mm divider: 11.05 mm", 1.105, kStock, {0.6, 0.6}, false},
        {"18 mm side: 20.1 mm", 2.01, kStock, {1.6, 0.6}, false},
        {"a gap that is a stock", 1.8, kStock, {1.8}, true},
        {"0.1 mm over a stock is filled by it", 1.61, kStock, {1.6}, true},
        {"0.2 mm over a stock takes the next", 1.62, kStock, {1.8}, false},
        {"thinner than every stock: the thinnest", 0.3, kStock, {0.6}, false},
        {"wide stiles: 34 mm of one thickness and another", 3.4, kStock, {1.8, 1.6}, true},
        {"fewer layers where two stacks fill it alike", 1.2, {0.6, 1.2}, {1.2}, true},
        {"the stock in any order, bad values passed over", 2.21,
         {5.0, std::numeric_limits<double>::quiet_NaN(), 0.6, -1.6, 1.6, 0.0}, {1.6, 0.6}, true},
        {"beyond four layers of the thickest: the four, short", 9.0, {1.6, 0.6}, {1.6, 1.6, 1.6, 1.6}, false},
        {"no gap: no spacer", 0.05, kStock, {}, false},
        {"no stock: no spacer", 2.21, {}, {}, false},
        {"no number: no spacer", std::numeric_limits<double>::quiet_NaN(), kStock, {}, false},
    };
    for (const auto& c : cases) {
        const auto s = ss::stack_for(c.gap, c.stock);
        EXPECT_EQ(s.layers, c.layers) << c.what;
        EXPECT_EQ(s.fills(), c.fills) << c.what;
        if (!s.layers.empty() && !s.fills() && s.thickness() >= c.gap) {
            // Over the gap: no stack of the stock comes nearer to it.
            EXPECT_GT(s.difference(), ss::FILL_TOLERANCE_CM) << c.what;
        }
    }
}

TEST(SlideSpacer, SaidAsTheShopReadsIt) {
    EXPECT_EQ(ss::describe(ss::stack_for(2.21, kStock)), "22 mm (16 + 6 mm)");
    EXPECT_EQ(ss::describe(ss::stack_for(1.8, kStock)), "18 mm");
    EXPECT_EQ(ss::describe(ss::stack_for(0.0, kStock)), "none");
    const auto s = ss::stack_for(1.105, kStock);
    EXPECT_NEAR(s.difference(), 0.095, 1e-12);
    EXPECT_NEAR(ss::stack_for(2.21, kStock).difference(), -0.01, 1e-12);
}

}  // namespace
