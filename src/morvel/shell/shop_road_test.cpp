// CTest label: shop_road
#include "morvel/shell/shop_road.h"

#include <gtest/gtest.h>

namespace {

namespace road = morvel::shop_road;
using road::Start;

// Where the loading step starts from what a design holds: the nest as it
// stands before anything else (its bodies and sketches came with it), built
// bodies before the sketches they were built from (never built twice), and
// a design with neither is refused.
TEST(ShopRoad, StartsFromWhatTheDesignHolds) {
    struct Case {
        road::Contents c;
        Start start;
        bool refused;
    };
    const Case cases[] = {
        {{.drawn_profiles = 15, .built_bodies = 0, .nested_boards = 0}, Start::build, false},
        {{.drawn_profiles = 15, .built_bodies = 181, .nested_boards = 0}, Start::take, false},
        {{.drawn_profiles = 0, .built_bodies = 3, .nested_boards = 0}, Start::take, false},
        {{.drawn_profiles = 15, .built_bodies = 181, .nested_boards = 18}, Start::take_nest, false},
        {{.drawn_profiles = 0, .built_bodies = 0, .nested_boards = 2}, Start::take_nest, false},
        {{.drawn_profiles = 0, .built_bodies = 0, .nested_boards = 0}, Start::build, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.c.drawn_profiles << " drawn, " << k.c.built_bodies << " built, "
                                          << k.c.nested_boards << " nested");
        const auto plan = road::plan_loading(k.c);
        EXPECT_EQ(plan.refusal.empty(), !k.refused) << plan.refusal;
        if (!k.refused) {
            EXPECT_EQ(plan.start, k.start);
        }
    }
}

}  // namespace
